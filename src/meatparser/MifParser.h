#pragma once
// MifParser: the geometry half of a MapInfo interchange data set, the MIF
// file. Its header names the version, the character set (which also covers
// the MID file), the field delimiter of the MID file, the coordinate system
// (turned into the converter's recipe, MifCoordSys.h), the columns and a
// transform; after "Data" every object is a keyword line, its coordinate
// lines and its drawing clauses (Pen, Brush, Symbol, Font ...), which give
// the record a style whose distinct name is built from them, so that objects
// drawn alike share a style.
//
// Objects:  Point, Line, Pline [Multiple n], Region, Text, Rect, Roundrect,
//           Ellipse and Multipoint (one part per point) give records; Arc and
//           None give empty records. Any other keyword, or a line that does
//           not scan, fails open with its line number.
// Numbers:  C-locale, a whole token each; "Transform" is applied to them
//           (x * Xm + Xd, a 0 multiplier taken as 1) before the conversion.
//           A vertex that cannot be converted refuses its part (noted).
// Text:     names and strings are decoded in the header's character set.
// Without a CoordSys the numbers are longitude and latitude in degrees
// (noted for every record).
//
// Properties after open: "VERSION", "CHARSET", "DELIMITER", "TRANSFORM"
// (the four values with five decimals; a pair of 0 multipliers shows the
// first as 1, a pair of 0 displacements the last as 1).
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "meatparser/MeatParser.h"
#include "meatparser/SourceCharset.h"
#include "meatparser/SourceCoordinates.h"

namespace filedriver {
class FileDriver;
}

namespace meatparser {
class TextLines;
}

namespace meatparser_private {

class MifLine;

class MifParser : public meatparser::MeatParser {
public:
    MifParser();
    ~MifParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;
    std::string property(int32_t which) const override;
    bool setProperty(int32_t which, const std::string& text) override;

    int32_t version() const { return versionNumber; }
    const std::string& charset() const { return charsetName; }
    char delimiter() const { return delimiterChar; }

private:
    enum Shape { PointShape, LineShape, AreaShape, TextShape };

    bool readLine();
    bool readHeader(std::string& reason);
    bool readColumns(MifLine& tokens, std::string& reason);
    void storeProperties();

    bool readObject();
    bool readPoint(meatparser::MeatPart& part, bool& failed);
    bool readPoints(int64_t n, meatparser::MeatPart& part);
    bool readCount(int64_t& n);
    bool convert(double x, double y, meatparser::MeatPoint& point);
    bool readPline(MifLine& tokens);
    bool readRegion(MifLine& tokens);
    bool readText(MifLine& tokens);
    bool readBox(MifLine& tokens, bool ellipse);
    bool readMultipoint(MifLine& tokens);
    bool readClauses(Shape shape, std::initializer_list<const char*> keywords);
    void applyClause(Shape shape);
    void setDistinctName(Shape shape);
    bool fail();

    std::unique_ptr<filedriver::FileDriver> stream;
    std::unique_ptr<meatparser::TextLines> lines;
    std::string current;          // the current line, without leading blanks
    int64_t currentNumber = 0;    // its line number
    int64_t objectLine = 0;       // the line number of the object being read
    int64_t dataPosition = 2147483647;
    int64_t dataLine = 0;
    int32_t versionNumber = 0;
    std::string charsetName;
    char delimiterChar = '\t';
    double transform[4] = {0, 0, 0, 0};
    bool hasCoordSys = false;
    bool counting = false;        // the count pass of open: nothing converted
    std::string failure;          // why the data could not be read
    std::u16string text;
    std::vector<std::string> columnBytes;  // column names until the header is read
    meatparser::SourceCharset decoder;
    meatparser::SourceCoordinates coordinates;
};

}  // namespace meatparser_private

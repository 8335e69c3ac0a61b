#pragma once
// Connections over table-like sources: a CSV file, a dBase file, a folder of
// geotagged photographs. Rows are read through one parser (MeatParser.h). A
// row gets its position from the parser's own geometry (photographs) or from
// one to four configured columns through the shared coordinate adapter
// (TobrinConvertor), and becomes one icon labelled with the text columns or
// one mark carrying a PNG picture, drawn with the style its style column's
// value picks. Rows without a position, rows the source marks as left out
// (deleted dBase records, counted), and mark rows whose picture is not a
// readable PNG file, add no map object but still count as rows; rows left
// out for want of a position are counted by reason in the source warnings
// (a coordinate column missing or empty, an unreadable coordinate text, a
// position outside the world range or not converted), with the first such
// row's number and text. So are fields the parser had to read as
// Windows-1252.
//
// A CSV file whose header row made the parser choose ';', TAB or '|' as the
// delimiter (a spreadsheet of a country with the decimal comma) gets a note
// saying so, and its coordinate texts read a comma as the decimal point.
//
// The three subclasses only choose the parser:
//   CsvConnection   parser 0 (CSV with a header row)   main extension ".csv"
//   DbfConnection   parser 1 (dBase)                    ".dbf"
//   ExifConnection  parser 2 (photographs with EXIF)    ""
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/ImportDataConnection.h"

namespace meatparser {
class MeatParser;
}

namespace tobrin {

class TobrinConvertor;

class RawConnection : public import::ImportDataConnection {
public:
    RawConnection(std::string identifier, std::u16string caption, TobrinConvertor& convertor,
                  int32_t parserCode);
    ~RawConnection() override;

    std::u16string sourceTitle(const std::u16string& openConfig) const override;
    bool open(const std::u16string& openConfig) override;
    void close() override;
    bool isOpen() const override { return opened; }
    std::string lastError() const override;
    std::vector<std::u16string> columnNames() const override;
    int32_t count() const override { return rowCount; }
    std::set<std::u16string> distinctValues(const std::u16string& column, int32_t limit,
                                            int32_t meaning = 0) override;
    int32_t coordinateMode() const override;
    void setCoordinateColumns(const std::string& recipe,
                              const std::vector<std::u16string>& columnNames) override;
    int32_t supportedMeanings() const override;
    int32_t styleMode() const override { return 1; }
    void setStyles(const styles::StyleList& styles, const std::u16string& styleColumnName) override;
    void buildDistinctStyles(styles::StyleList& styles, const std::u16string& column, int32_t limit,
                             int32_t meaning, bool& complete) override;
    bool next() override;
    std::vector<std::u16string> values() const override;
    void valuesInto(std::vector<std::u16string>& out) const override;

    virtual std::u16string mainExtension() const = 0;

    // The parser column of each coordinate input, -1 when not found.
    const std::array<int32_t, 4>& coordinateColumns() const { return coordColumn; }

protected:
    meatparser::MeatParser* rowParser() const { return parser.get(); }
    // Coordinate texts read a comma as the decimal point.
    bool decimalComma = false;
    // The reason a row of a parser with its own geometry has no position
    // (for the source warnings).
    virtual const char* noGeometryReason() const;

private:
    const std::u16string& rowValue(int32_t column) const;
    // The position of the current row; else the reason it has none (for the
    // source warnings) and false.
    bool findPosition(magma::TmPoint<int32_t>& at, const char*& reason);
    std::u16string rowText() const;

    std::unique_ptr<meatparser::MeatParser> parser;
    std::array<int32_t, 4> coordColumn{-1, -1, -1, -1};
    int32_t rowCount = -1;
    int64_t rowNumber = 0;  // 1-based number of the current row
    bool hasMore = false;
    bool opened = false;
    TobrinConvertor& convertor;
};

class CsvConnection : public RawConnection {
public:
    CsvConnection(std::string identifier, std::u16string caption, TobrinConvertor& convertor);
    bool open(const std::u16string& openConfig) override;
    std::u16string mainExtension() const override { return u".csv"; }
};

class DbfConnection : public RawConnection {
public:
    DbfConnection(std::string identifier, std::u16string caption, TobrinConvertor& convertor);
    std::u16string mainExtension() const override { return u".dbf"; }
};

// Photographs left out of the map are counted in the source warnings by
// reason: those that could not be read, and those without a usable GPS
// position.
class ExifConnection : public RawConnection {
public:
    ExifConnection(std::string identifier, std::u16string caption, TobrinConvertor& convertor);
    std::u16string mainExtension() const override { return u""; }

protected:
    const char* noGeometryReason() const override;
};

}  // namespace tobrin

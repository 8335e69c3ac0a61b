#pragma once
// MeatParser: a forward-only record cursor over one source file. A
// connection creates a parser (createMeatParser), opens it on a path, reads
// the record count and the geometry kinds, and steps through the records with
// next(). After each step the current record is:
//   parts   its geometry: parts, each a list of points in map units
//           (thousandths of an arc second, x = longitude first);
//   values  one text per column, in column order (empty when the format has
//           no values of its own);
//   style   its drawing style (an import style of a geometry kind), or none.
// Parsers know nothing of the map writer and never report to the console:
// they keep the text of their last failure (lastError) and never let an
// exception out of open or next.
//
// Life cycle: constructed -> closed (count -1) -> open (count >= 0) ->
// rewind -> next ... -> close. open always starts with close; a parser can be
// reopened on another path.
//
// The concrete parsers live in the namespace meatparser_private; the rest of
// the system sees only this class and createMeatParser.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "magma/model/TmPoint.h"

namespace styles {
class ImportStyle;
}

namespace filedriver {
class FileDriver;
}

namespace meatparser {

using MeatPoint = magma::TmPoint<int32_t>;
using MeatPart = std::vector<MeatPoint>;

// Column types.
enum ColumnType : int32_t {
    ColumnText = 0,
    ColumnInteger = 1,
    ColumnSmallInteger = 2,
    ColumnDecimal = 3,
    ColumnReal = 4,
    ColumnDate = 5,
};

// One column definition.
struct ParserColumn {
    static constexpr size_t nameCapacity = 32;

    int32_t type = ColumnText;
    char16_t name[nameCapacity] = {};  // zero-padded; longer names are cut
    int32_t width = 0;                 // field width where the format gives one
    int32_t decimals = 0;              // decimal places where the format gives them

    ParserColumn() = default;
    ParserColumn(std::u16string_view columnName, int32_t columnType = ColumnText,
                 int32_t columnWidth = 0, int32_t columnDecimals = 0);
    // The name up to its first NUL (at most 32 characters).
    std::u16string_view nameText() const;
    void setName(std::u16string_view columnName);
};

// What a parser supplies (provides()).
enum ParserAspect : int32_t {
    AspectColumns = 0,
    AspectGeometry = 1,
    AspectValues = 2,
};

// Properties (property() / setProperty()).
enum ParserProperty : int32_t {
    PropertyRecipe = 0,     // coordinate recipe (shapefile, MIF)
    PropertyDelimiter = 1,  // field delimiter (CSV), one character
    PropertyCount = 2,      // record count in decimal, "" while closed
    PropertyKinds = 3,      // kinds met, names joined by "|"
    PropertyCharset = 4,    // character set of the text (MID: the MIF's "Charset")
    PropertyColumnCount = 5,  // number of values per record (MID: the MIF's columns)
    PropertyPreferredKind = 6,  // kind a record of several kinds gives (GDAL)
};

// Geometry kinds met (kinds()); the values of the "data_meaning" tuple.
enum ParserKind : uint32_t {
    ParserKindIcon = 1,
    ParserKindLine = 2,
    ParserKindArea = 4,
    ParserKindText = 16,
};

class MeatParser {
public:
    MeatParser();
    virtual ~MeatParser();
    MeatParser(const MeatParser&) = delete;
    MeatParser& operator=(const MeatParser&) = delete;

    // Closes, opens the file and reads what is needed to know the columns
    // and the record count. On failure: closed, lastError set, false.
    virtual bool open(const std::u16string& path) = 0;
    // Frees the style; empties parts, values, columns, properties and the
    // error text; count -1, kinds 0. Parsers close their own file first.
    // Idempotent.
    virtual void close();
    // Reads the next record into parts, values and style. True while at least
    // one more record remains after the one just read; false after the last
    // one and when nothing could be read (then the record is empty). Callers
    // process the current record after every call and stop after a false.
    virtual bool next() = 0;
    // Back to the first record; false where the file cannot be rewound.
    virtual bool rewind() = 0;
    // AspectColumns, AspectGeometry or AspectValues.
    virtual bool provides(int32_t aspect) const = 0;
    // PropertyCount: the count in decimal ("" while count is -1);
    // PropertyKinds: "icon", "line", "area", "text" as met, in that order,
    // joined by "|"; others "" unless a parser says otherwise.
    virtual std::string property(int32_t which) const;
    // False and nothing changed unless a parser says otherwise.
    virtual bool setProperty(int32_t which, const std::string& text);
    // The first column whose name equals name exactly, or -1.
    virtual int32_t findColumn(const std::u16string& name) const;
    // Fields of the current record whose bytes were not valid in the
    // source's encoding (UTF-8) and were read as Windows-1252.
    virtual int32_t recodedFields() const { return 0; }

    const std::vector<MeatPart>& parts() const { return parts_; }
    const std::vector<std::u16string>& values() const { return values_; }
    const std::vector<ParserColumn>& columns() const { return columns_; }
    // The current record's style, or null.
    const styles::ImportStyle* style() const { return style_.get(); }
    // The current record's style, or the shared style of no kind.
    const styles::ImportStyle& recordStyle() const;
    const std::map<std::u16string, std::u16string>& properties() const { return properties_; }
    const std::string& lastError() const { return error_; }
    int32_t count() const { return count_; }
    uint32_t kinds() const { return kinds_; }

    // Problems met while reading, each a plain sentence without a full stop
    // that names what was left out. Notes of the current record are replaced
    // by every next() (one entry per case, so a reason may repeat); notes of
    // the file are found by open, with how many records each hit. The
    // connection counts them for the user.
    struct FileNote {
        std::string reason;
        int64_t count = 0;
    };
    // unit: what one note counts ("record", "part"...).
    struct RecordNote {
        std::string reason;
        std::string unit;
        bool operator==(const std::string& text) const { return reason == text; }
    };
    const std::vector<RecordNote>& recordNotes() const { return recordNotes_; }
    const std::vector<FileNote>& fileNotes() const { return fileNotes_; }
    // The current record is to add nothing (a record the source marks as
    // deleted); it still counts as a record, so paired files stay in step.
    bool recordLeftOut() const { return leftOut_; }

protected:
    // Once per record before filling parts. Kinds 1, 2, 4 and 16 join kinds;
    // the current style stays when it has that kind and model index, else a
    // new one is made with an empty distinct name. Any other kind frees the
    // style.
    void setKind(int32_t kind, uint16_t modelIndex);
    // Empties parts, values and the record's notes, and clears the left-out
    // flag (the start of next()).
    void clearRecord();
    // Ends a part of the current record: a part is handed out only when it
    // holds points and none of its vertices failed to convert (a failed
    // vertex never stands in as some other point); a refused part is noted.
    // The part is left empty for the next one.
    void finishPart(MeatPart& part, bool vertexFailed);
    void noteRecord(std::string reason, std::string unit = "record")
    {
        recordNotes_.push_back(RecordNote{std::move(reason), std::move(unit)});
    }
    void noteFile(std::string reason, int64_t count);
    // Opens the source file for reading into `stream`. On failure the
    // parser is closed, lastError() says "Can't open file '<path>'." and the
    // result is false.
    bool openSourceFile(const std::u16string& path, std::unique_ptr<filedriver::FileDriver>& stream);

    std::vector<MeatPart> parts_;
    std::vector<std::u16string> values_;
    std::vector<ParserColumn> columns_;
    std::unique_ptr<styles::ImportStyle> style_;
    std::map<std::u16string, std::u16string> properties_;
    std::string error_;
    int32_t count_ = -1;
    uint32_t kinds_ = 0;
    std::vector<RecordNote> recordNotes_;
    std::vector<FileNote> fileNotes_;
    bool leftOut_ = false;
};

// The reason noted for a part refused because of a vertex.
inline constexpr const char* noteVertexFailed =
    "Parts left out because a vertex could not be converted to a map position";

// Parser codes of createMeatParser.
enum ParserCode : int32_t {
    ParserCsv = 0,   // delimiter ",", first row holds the column names
    ParserDbf = 1,
    ParserExif = 2,
    ParserGpx = 3,
    ParserQex = 4,
    ParserMid = 5,   // MID: lines of delimited values, delimiter TAB until set
    ParserMif = 6,
    ParserOv2 = 7,
    ParserShp = 8,
    ParserGdal = 9,  // any vector layer GDAL reads
};

// A new parser for the code, or null for any other code.
std::unique_ptr<MeatParser> createMeatParser(int32_t code);

}  // namespace meatparser

/*
 * RawConnection reads a table source through one parser chosen by parserCode, giving each row an
 * element positioned either from the parser's own geometry or from coordinate columns converted by
 * the shared TobrinConvertor. open must succeed and find a row count before next yields rows. next
 * steps the parser, turns its notes and recoded fields into warnings, and builds the row's objects
 * into current. CSV, dBase and EXIF connections differ in parser code (0, 1, 2) and in small
 * overrides.
 */
#include "tobrin/RawConnection.h"

#include "meatparser/MeatParser.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/DistinctStyles.h"
#include "tobrin/ParserNotes.h"
#include "tobrin/TableRow.h"
#include "tobrin/TobrinConvertor.h"
#include "zarn/numbers.h"
#include "zarn/text.h"
#include "zarn/path.h"

namespace tobrin {

namespace {

// Returned by reference when there is no parser, so rowValue can hand out a reference that
// outlives the call.
const std::u16string noValue;

// Reasons of the source warnings (those of coordinate columns: TableRow).
constexpr const char* reasonNoPosition = "Records without a position left out";
constexpr const char* reasonRecoded = "Fields not valid UTF-8 read as Windows-1252";

}  // namespace

RawConnection::RawConnection(std::string identifier, std::u16string caption,
                             TobrinConvertor& adapter, int32_t parserCode)
    : import::ImportDataConnection(std::move(identifier), std::move(caption)),
      parser(meatparser::createMeatParser(parserCode)),
      convertor(adapter) {}

RawConnection::~RawConnection() = default;

std::u16string RawConnection::sourceTitle(const std::u16string& openConfig) const {
    return u"File: " + zarn::fileName(openConfig, true);
}

bool RawConnection::open(const std::u16string& openConfig) {
    sourceWarnings.clear();
    rowNumber = 0;
    decimalComma = false;
    // A missing parser or a failed open leaves opened false; lastError then explains.
    if (!parser || !parser->open(openConfig)) return false;
    countFileNotes(*parser, sourceWarnings);
    std::string countText = parser->property(meatparser::PropertyCount);
    // A parser reporting no count property counts as a failed open; zero rows leave hasMore false,
    // so next returns false at once.
    if (countText.empty()) return false;
    rowCount = zarn::parseInt(countText);
    hasMore = rowCount > 0;
    opened = true;
    return true;
}

void RawConnection::close() {
    import::ImportDataConnection::close();
    if (parser) parser->close();
    hasMore = false;
    opened = false;
    // Every coordinate slot is reset to -1, forgetting the columns matched by
    // setCoordinateColumns.
    coordColumn.fill(-1);
}

std::string RawConnection::lastError() const {
    if (!parser) return "The reader of this source format is not available.";
    return parser->lastError();
}

std::vector<std::u16string> RawConnection::columnNames() const {
    std::vector<std::u16string> names;
    if (!parser) return names;
    for (const meatparser::ParserColumn& column : parser->columns())
        names.emplace_back(column.nameText());
    return names;
}

std::set<std::u16string> RawConnection::distinctValues(const std::u16string& column, int32_t limit,
                                                       int32_t) {
    std::set<std::u16string> found;
    if (!parser) return found;
    int32_t index = parser->findColumn(column);
    parser->rewind();
    bool more = true;
    // Empty values are not collected and do not count toward limit. With limit 0 or less, nothing
    // is read.
    while (more && int32_t(found.size()) < limit) {
        more = parser->next();
        const std::u16string& value = rowValue(index);
        if (!value.empty()) found.insert(value);
    }
    // Rewinding and zeroing rowNumber makes reading through next start again from the first row.
    parser->rewind();
    rowNumber = 0;
    return found;
}

int32_t RawConnection::coordinateMode() const {
    // 0: positions come from the parser's geometry; 1: positions come from coordinate columns.
    return parser && parser->provides(meatparser::AspectGeometry) ? 0 : 1;
}

void RawConnection::setCoordinateColumns(const std::string& recipe,
                                         const std::vector<std::u16string>& names) {
    // Each coordinate slot is mapped to the index of the matching name among this source's
    // columns.
    convertor.setRecipe(recipe, uint32_t(names.size()));
    coordColumn = matchCoordinateColumns(columnNames(), names);
}

int32_t RawConnection::supportedMeanings() const {
    return styles::MeaningIcon | styles::MeaningMark;
}

void RawConnection::setStyles(const styles::StyleList& list, const std::u16string& styleColumnName) {
    styles().assign(list);
    // An empty name keeps the previously chosen style column.
    if (!styleColumnName.empty()) styleCol = parser ? parser->findColumn(styleColumnName) : -1;
}

void RawConnection::buildDistinctStyles(styles::StyleList& list, const std::u16string& column,
                                        int32_t limit, int32_t meaning, bool& complete) {
    resetStyles(list, meaning, complete);
    if (limit <= 0) return;
    // Asking for limit + 1 values lets a column with more than limit distinct values be told apart
    // from one with exactly limit.
    addValueStyles(list, distinctValues(column, limit + 1, meaning), limit, meaning, complete);
}

const std::u16string& RawConnection::rowValue(int32_t column) const {
    return parser ? columnValue(parser->values(), column) : noValue;
}

bool RawConnection::findPosition(magma::TmPoint<int32_t>& at, const char*& reason) {
    at = magma::TmPoint<int32_t>::none();
    // With geometry, the first point of the first part is used. No parts, or an empty first part,
    // gives none and false. reason is set even on success.
    if (parser->provides(meatparser::AspectGeometry)) {
        const auto& parts = parser->parts();
        if (!parts.empty() && !parts.front().empty()) at = parts.front().front();
        reason = noGeometryReason();
        return !at.isNone();
    }
    // decimalComma is set only by CsvConnection::open, for files not delimited by commas.
    return convertRowPosition(convertor, coordColumn, parser->values(), at, reason, decimalComma);
}

const char* RawConnection::noGeometryReason() const { return reasonNoPosition; }

// The current row as its values joined by the delimiter (a comma where the
// parser has none), for the source warnings.
std::u16string RawConnection::rowText() const {
    std::u16string delimiter = zarn::toWide(parser->property(meatparser::PropertyDelimiter));
    return zarn::join(parser->values(), delimiter.empty() ? u"," : delimiter);
}

bool RawConnection::next() {
    if (!hasMore || !parser) return false;
    // This call still returns true when parser->next() gives false; the following call then
    // returns false.
    hasMore = parser->next();
    ++rowNumber;
    // A left-out or positionless row leaves current empty, yet next still returns true, so callers
    // keep reading.
    current.clear();
    countRecordNotes(*parser, rowNumber, sourceWarnings);
    if (parser->recordLeftOut()) return true;
    // One warning per recoded field, each carrying the whole row's text.
    if (int32_t recoded = parser->recodedFields()) {
        std::u16string text = rowText();
        for (int32_t i = 0; i < recoded; ++i) sourceWarnings.add(reasonRecoded, "field", rowNumber, text);
    }

    // The style is chosen through styleCol before the position is known; the point is set only
    // once findPosition succeeds.
    magma::MpvBase<int32_t> element = rowElement(styleList(), parser->values(), styleCol);
    magma::TmPoint<int32_t> at;
    const char* reason = nullptr;
    if (!findPosition(at, reason)) {
        sourceWarnings.add(reason, rowNumber, rowText());
        return true;
    }
    element.setPoint(at);
    addRowObject(current, element, parser->values(), texts, markCol, sourceWarnings, rowNumber);
    return true;
}

std::vector<std::u16string> RawConnection::values() const {
    if (!parser) return {};
    return parser->values();
}

void RawConnection::valuesInto(std::vector<std::u16string>& out) const {
    if (!parser) out.clear();
    else out = parser->values();
}

CsvConnection::CsvConnection(std::string identifier, std::u16string caption, TobrinConvertor& c)
    : RawConnection(std::move(identifier), std::move(caption), c, 0) {}

bool CsvConnection::open(const std::u16string& openConfig) {
    if (!RawConnection::open(openConfig)) return false;
    std::string delimiter = rowParser()->property(meatparser::PropertyDelimiter);
    // Any other delimiter also turns on decimal commas. For ';' the note reads "... but ';' ...",
    // and for a tab it reads "... but TAB ...".
    if (delimiter != ",") {
        decimalComma = true;
        std::string shown = delimiter == "\t" ? "TAB" : "'" + delimiter + "'";
        sourceWarnings.note("The header row holds no comma but " + shown + ": the file is read with " + shown +
                            " as its delimiter and a decimal comma in coordinates");
    }
    return true;
}

DbfConnection::DbfConnection(std::string identifier, std::u16string caption, TobrinConvertor& c)
    : RawConnection(std::move(identifier), std::move(caption), c, 1) {}

ExifConnection::ExifConnection(std::string identifier, std::u16string caption, TobrinConvertor& c)
    : RawConnection(std::move(identifier), std::move(caption), c, 2) {}

const char* ExifConnection::noGeometryReason() const {
    // The camera text is empty only when the picture could not be read.
    const auto& row = rowParser()->values();
    // A row with fewer than two values gets the general message.
    if (row.size() >= 2 && row[1].empty()) return "Photographs that could not be read left out";
    return "Photographs without a usable GPS position left out";
}

}  // namespace tobrin

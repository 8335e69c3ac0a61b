#include "tobrin/RawConnection.h"

#include "import/SheetRegistry.h"
#include "magma/model/HouseNumbers.h"
#include "magma/model/MpvObject.h"
#include "meatparser/MeatParser.h"
#include "pictures/PictureReader.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/DistinctStyles.h"
#include "tobrin/ParserNotes.h"
#include "tobrin/TobrinConvertor.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/numbers.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tobrin {

namespace {

const std::u16string noValue;

// Reasons of the source warnings.
constexpr const char* reasonNoCoordinate = "Records with a coordinate column missing or empty left out";
constexpr const char* reasonUnreadable = "Records with an unreadable coordinate text left out";
constexpr const char* reasonNotConverted =
    "Records with a position outside the world range or that failed to convert left out";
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
    if (!parser || !parser->open(openConfig)) return false;
    countFileNotes(*parser, sourceWarnings);
    std::string countText = parser->property(meatparser::PropertyCount);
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
    while (more && int32_t(found.size()) < limit) {
        more = parser->next();
        const std::u16string& value = rowValue(index);
        if (!value.empty()) found.insert(value);
    }
    parser->rewind();
    rowNumber = 0;
    return found;
}

int32_t RawConnection::coordinateMode() const {
    return parser && parser->provides(meatparser::AspectGeometry) ? 0 : 1;
}

void RawConnection::setCoordinateColumns(const std::string& recipe,
                                         const std::vector<std::u16string>& names) {
    convertor.setRecipe(recipe, uint32_t(names.size()));
    coordColumn.fill(-1);
    if (!parser) return;
    const auto& columns = parser->columns();
    for (size_t j = 0; j < columns.size(); ++j)
        for (size_t i = 0; i < names.size() && i < coordColumn.size(); ++i)
            if (names[i] == columns[j].nameText()) coordColumn[i] = int32_t(j);
}

int32_t RawConnection::supportedMeanings() const {
    return styles::MeaningIcon | styles::MeaningMark;
}

void RawConnection::setStyles(const styles::StyleList& list, const std::u16string& styleColumnName) {
    styles().assign(list);
    if (!styleColumnName.empty()) styleCol = parser ? parser->findColumn(styleColumnName) : -1;
}

void RawConnection::buildDistinctStyles(styles::StyleList& list, const std::u16string& column,
                                        int32_t limit, int32_t meaning, bool& complete) {
    resetStyles(list, meaning, complete);
    if (limit <= 0) return;
    addValueStyles(list, distinctValues(column, limit + 1, meaning), limit, meaning, complete);
}

const std::u16string& RawConnection::rowValue(int32_t column) const {
    if (!parser || column < 0) return noValue;
    const auto& row = parser->values();
    return size_t(column) < row.size() ? row[size_t(column)] : noValue;
}

bool RawConnection::findPosition(magma::TmPoint<int32_t>& at, const char*& reason) {
    at = magma::TmPoint<int32_t>::none();
    if (parser->provides(meatparser::AspectGeometry)) {
        const auto& parts = parser->parts();
        if (!parts.empty() && !parts.front().empty()) at = parts.front().front();
        reason = noGeometryReason();
        return !at.isNone();
    }
    reason = reasonNoCoordinate;
    uint32_t n = convertor.valueCount();
    if (n == 0) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const std::u16string& value = i < coordColumn.size() ? rowValue(coordColumn[i]) : noValue;
        if (value.empty()) return false;
        std::u16string& input = convertor.values()[i];
        input = value;
        if (decimalComma)
            for (char16_t& c : input)
                if (c == u',') c = u'.';
    }
    magma::TmPoint<int32_t> converted = magma::TmPoint<int32_t>::none();
    bool done = convertor.convert(converted);
    reason = convertor.lastFailure() == TobrinConvertor::Failure::Unreadable ? reasonUnreadable
                                                                             : reasonNotConverted;
    if (!done) return false;
    at = converted;
    return !at.isNone();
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
    hasMore = parser->next();
    ++rowNumber;
    current.clear();
    countRecordNotes(*parser, rowNumber, sourceWarnings);
    if (parser->recordLeftOut()) return true;
    if (int32_t recoded = parser->recodedFields()) {
        std::u16string text = rowText();
        for (int32_t i = 0; i < recoded; ++i) sourceWarnings.add(reasonRecoded, "field", rowNumber, text);
    }

    const styles::ImportStyle* style = &defaultStyle();
    if (styleCol >= 0) style = styles().findStyle(rowValue(styleCol));

    magma::MpvBase<int32_t> element;
    element.sheet = import::SheetRegistry::instance().idOf("import");
    element.category = import::SheetRegistry::vendorNumber();
    element.style = uint8_t(style->modelIndex());
    element.kind = uint16_t(style->meaning());
    element.setPoint(magma::TmPoint<int32_t>::none());

    magma::TmPoint<int32_t> at;
    const char* reason = nullptr;
    if (!findPosition(at, reason)) {
        sourceWarnings.add(reason, rowNumber, rowText());
        return true;
    }
    element.setPoint(at);
    if (element.kind == magma::KindIcon) addIcon(element);
    if (element.kind == magma::KindMark) addMark(element);
    return true;
}

void RawConnection::addIcon(const magma::MpvBase<int32_t>& element) {
    std::vector<std::u16string> parts;
    for (int32_t column : texts) parts.push_back(rowValue(column));
    magma::MpvObject<int32_t> icon;
    icon.base = element;
    icon.text = zarn::join(parts, u" ");
    current.add(icon.view());
}

void RawConnection::addMark(const magma::MpvBase<int32_t>& element) {
    const std::u16string& path = rowValue(markCol);
    std::u16string ext = zarn::extension(path);
    if (ext != u"png" && ext != u"PNG") return;
    try {
        std::vector<uint8_t> bytes = pictures::readPictureFile(path);
        // The map keeps the bytes as a PNG file: anything else would give a
        // picture no reader can show.
        if (!pictures::isPngFile(bytes)) {
            zarn::logger().warning("The picture '%ls' is not a PNG file; its row gets no mark.", path.c_str());
            return;
        }
        magma::MpvObject<int32_t> mark =
            magma::MpvObject<int32_t>::markObject(element.point(), magma::MarkPngFile, std::move(bytes));
        mark.base.sheet = element.sheet;
        mark.base.category = element.category;
        mark.base.style = element.style;
        current.add(mark.view());
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    }
}

std::vector<std::u16string> RawConnection::values() const {
    if (!parser) return {};
    return parser->values();
}

CsvConnection::CsvConnection(std::string identifier, std::u16string caption, TobrinConvertor& c)
    : RawConnection(std::move(identifier), std::move(caption), c, 0) {}

bool CsvConnection::open(const std::u16string& openConfig) {
    if (!RawConnection::open(openConfig)) return false;
    std::string delimiter = rowParser()->property(meatparser::PropertyDelimiter);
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
    if (row.size() >= 2 && row[1].empty()) return "Photographs that could not be read left out";
    return "Photographs without a usable GPS position left out";
}

}  // namespace tobrin

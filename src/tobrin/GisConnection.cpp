/*
 * Reads GIS records through a geometry parser and, when paired() holds, a second attribute parser
 * that is stepped in lockstep with it. When no attribute parser code is given, the geometry parser
 * also serves attribute reads. open() reaches each file by appending its extension to the
 * configured path; next() steps the parsers, counts notes, picks a style and turns each part of
 * the record into model objects in current. distinctValues and buildDistinctStyles scan from the
 * first record and rewind again afterwards, so reading restarts from the first record. The
 * subclasses bind fixed parser codes, and some add record-count checks, companion setup or a
 * titled GDAL source with passwords hidden.
 */
#include "tobrin/GisConnection.h"

#include "import/SheetRegistry.h"
#include "magma/model/MpvObject.h"
#include "meatparser/MeatParser.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/DistinctStyles.h"
#include "tobrin/GisPointList.h"
#include "tobrin/ParserNotes.h"
#include "zarn/numbers.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tobrin {

namespace {

// Returned by reference for a missing column or value, so it has to outlive every caller.
const std::u16string noValue;

// Style property codes: the distinct name, and the text of a text style.
constexpr int32_t codeDistinctName = 30;
constexpr int32_t codeStyleText = 32;

// Unknown names give 0, so they add nothing to the mask built in supportedMeanings; names are
// compared exactly, including case.
int32_t meaningOfKindName(const std::string& name) {
    static const struct {
        const char* name;
        int32_t meaning;
    } meanings[] = {{"icon", styles::MeaningIcon}, {"line", styles::MeaningLine},
                    {"area", styles::MeaningArea}, {"link", styles::MeaningLink},
                    {"text", styles::MeaningText}, {"mark", styles::MeaningMark}};
    for (const auto& m : meanings)
        if (name == m.name) return m.meaning;
    return 0;
}

}  // namespace

// A negative attributeCode creates no second parser: attributeParser then aliases the geometry
// parser. ownAttributeParser owns the second parser, and attributeParser never owns. A null parser
// is not an error here; open() reports it.
GisConnection::GisConnection(std::string identifier, std::u16string caption, int32_t geometryCode,
                             int32_t attributeCode)
    : import::ImportDataConnection(std::move(identifier), std::move(caption)),
      geometryParser(meatparser::createMeatParser(geometryCode)) {
    if (attributeCode < 0) {
        attributeParser = geometryParser.get();
    } else {
        ownAttributeParser = meatparser::createMeatParser(attributeCode);
        attributeParser = ownAttributeParser.get();
    }
}

// This initializer reads the two owning pointers, so they must be declared before attributeParser.
// A null attributes argument falls back to the geometry parser.
GisConnection::GisConnection(std::string identifier, std::u16string caption,
                             std::unique_ptr<meatparser::MeatParser> geometry,
                             std::unique_ptr<meatparser::MeatParser> attributes)
    : import::ImportDataConnection(std::move(identifier), std::move(caption)),
      geometryParser(std::move(geometry)),
      ownAttributeParser(std::move(attributes)),
      attributeParser(ownAttributeParser ? ownAttributeParser.get() : geometryParser.get()) {}

GisConnection::~GisConnection() = default;

// Gives "File: <name> (<main>, <companion>)" when paired, otherwise "File: <name>.<main>".
std::u16string GisConnection::sourceTitle(const std::u16string& openConfig) const {
    std::u16string title = u"File: " + zarn::fileName(openConfig);
    if (paired()) return title + u" (" + mainExtension() + u", " + companionExtension() + u")";
    return title + u"." + mainExtension();
}

// An empty extension opens the path as given. A null parser adds one line naming the extension and
// returns false, so several missing readers can be listed.
bool GisConnection::openParser(meatparser::MeatParser* parser, const std::u16string& path,
                               const std::u16string& extension) {
    if (parser) return parser->open(extension.empty() ? path : path + u"." + extension);
    if (!missingReader.empty()) missingReader += '\n';
    missingReader += "The reader of ." + zarn::toNarrow(extension) + " files is not available.";
    return false;
}

// Every call clears the warnings, errors and record counter left by an earlier open.
bool GisConnection::open(const std::u16string& openConfig) {
    sourceWarnings.clear();
    missingReader.clear();
    recordNumber = 0;
    opened = true;
    hasMore = false;
    if (!openParser(geometryParser.get(), openConfig, mainExtension()))
        opened = false;
    else
        prepareCompanion();
    // Tried even when the geometry file failed, so that both missing readers end up in lastError.
    if (paired() && !openParser(attributeParser, openConfig, companionExtension())) opened = false;
    if (!opened) return false;
    countFileNotes(*geometryParser, sourceWarnings);
    if (paired()) countFileNotes(*attributeParser, sourceWarnings);
    // An empty source leaves hasMore false, so the first next() returns false.
    hasMore = count() > 0;
    return true;
}

void GisConnection::close() {
    import::ImportDataConnection::close();
    if (geometryParser) geometryParser->close();
    // When unpaired, the attribute parser is not closed here.
    if (paired() && attributeParser) attributeParser->close();
    hasMore = false;
    opened = false;
}

// Shares the missing-reader text, so the message shows up in lastError and is cleared by the next
// open().
void GisConnection::addOpenError(const std::string& text) {
    if (!missingReader.empty()) missingReader += '\n';
    missingReader += text;
}

// Gathers the connection's own messages and each parser's last error, one per line, skipping empty
// ones.
std::string GisConnection::lastError() const {
    std::vector<std::string> texts;
    if (!missingReader.empty()) texts.push_back(missingReader);
    if (geometryParser && !geometryParser->lastError().empty())
        texts.push_back(geometryParser->lastError());
    if (paired() && attributeParser && !attributeParser->lastError().empty())
        texts.push_back(attributeParser->lastError());
    return zarn::join(texts, "\n");
}

std::vector<std::u16string> GisConnection::columnNames() const {
    std::vector<std::u16string> names;
    if (!geometryParser) return names;
    for (const meatparser::ParserColumn& column : geometryParser->columns())
        names.emplace_back(column.nameText());
    return names;
}

int32_t GisConnection::count() const {
    if (!geometryParser) return 0;
    return zarn::parseInt(geometryParser->property(meatparser::PropertyCount));
}

// Does nothing here; subclasses that accept a coordinate recipe override it.
void GisConnection::setCoordinateColumns(const std::string&, const std::vector<std::u16string>&) {}

// The kinds property is a "|"-separated list, so "icon|line" gives MeaningIcon | MeaningLine.
int32_t GisConnection::supportedMeanings() const {
    if (!geometryParser) return 0;
    int32_t meanings = 0;
    for (const std::string& name : zarn::split(geometryParser->property(meatparser::PropertyKinds), "|", false))
        meanings |= meaningOfKindName(name);
    return meanings;
}

void GisConnection::setStyles(const styles::StyleList& list, const std::u16string& styleColumnName) {
    styles().assign(list);
    // Without a column name, styleCol keeps its earlier value; with no attribute parser it becomes
    // -1.
    if (!styleColumnName.empty())
        styleCol = attributeParser ? attributeParser->findColumn(styleColumnName) : -1;
}

// When paired, both parsers are advanced even after the geometry parser has ended, which keeps
// them on the same record; the result is false if either one ends.
bool GisConnection::stepBoth() {
    bool more = geometryParser->next();
    if (paired() && !attributeParser->next()) more = false;
    return more;
}

// A negative or out-of-range column gives the shared empty string.
const std::u16string& GisConnection::attributeValue(int32_t column) const {
    if (!attributeParser || column < 0) return noValue;
    const auto& row = attributeParser->values();
    return size_t(column) < row.size() ? row[size_t(column)] : noValue;
}

// Stops once limit values are found; buildDistinctStyles asks for limit + 1, so a cut can be seen.
// Left-out records, records of another meaning (unless meaning is 0) and empty values are skipped.
// A column that is not found gives an empty set.
std::set<std::u16string> GisConnection::distinctValues(const std::u16string& column, int32_t limit,
                                                       int32_t meaning) {
    std::set<std::u16string> found;
    if (!opened) return found;
    int32_t index = attributeParser->findColumn(column);
    geometryParser->rewind();
    if (paired()) attributeParser->rewind();
    bool more = count() > 0;
    while (more && int32_t(found.size()) < limit) {
        more = stepBoth();
        if (geometryParser->recordLeftOut() || attributeParser->recordLeftOut()) continue;
        if (meaning != 0 && geometryParser->recordStyle().meaning() != meaning) continue;
        const std::u16string& value = attributeValue(index);
        if (!value.empty()) found.insert(value);
    }
    geometryParser->rewind();
    if (paired()) attributeParser->rewind();
    return found;
}

// In style mode 1, styles come from attribute values. Otherwise the first record style met for
// each distinct name is copied. complete is true only if the scan reached the end before limit
// styles were made: with limit 2 and two names in the first records, complete is false even if no
// third name exists later.
void GisConnection::buildDistinctStyles(styles::StyleList& list, const std::u16string& column,
                                        int32_t limit, int32_t meaning, bool& complete) {
    resetStyles(list, meaning, complete);
    if (limit <= 0 || !opened) return;
    if (styleMode() == 1) {
        addValueStyles(list, distinctValues(column, limit + 1, meaning), limit, meaning, complete);
        return;
    }
    std::set<std::u16string> met;
    geometryParser->rewind();
    bool more = count() > 0;
    int32_t made = 0;
    while (more && made < limit) {
        more = geometryParser->next();
        const styles::ImportStyle& source = geometryParser->recordStyle();
        if (source.meaning() != meaning) continue;
        if (met.insert(source.getProperty(0, codeDistinctName)).second) {
            list.addStyleCopy(source);
            ++made;
        }
    }
    complete = !more;
    geometryParser->rewind();
}

// A record whose meaning differs from the default style keeps its own style. Otherwise the style
// is looked up by the style column's value (mode 1, or the default without a column) or by the
// record's distinct name.
const styles::ImportStyle& GisConnection::recordStyle() {
    const styles::ImportStyle& source = geometryParser->recordStyle();
    if (defaultStyle().meaning() != source.meaning()) return source;
    if (styleMode() == 1) {
        if (styleCol < 0) return defaultStyle();
        return *styles().findStyle(attributeValue(styleCol));
    }
    return *styles().findStyle(source.getProperty(0, codeDistinctName));
}

// When stepping fails, hasMore turns false, but this record is still counted and handled; the
// following call returns false. Notes are counted before the left-out check, so left-out records
// still add warnings. They also leave current empty and return true.
bool GisConnection::next() {
    if (!hasMore) return false;
    if (!stepBoth()) hasMore = false;
    ++recordNumber;
    current.clear();
    countRecordNotes(*geometryParser, recordNumber, sourceWarnings);
    if (paired()) countRecordNotes(*attributeParser, recordNumber, sourceWarnings);
    if (geometryParser->recordLeftOut() || attributeParser->recordLeftOut()) return true;

    const styles::ImportStyle& style = recordStyle();
    magma::MpvBase<int32_t> element;
    element.sheet = import::SheetRegistry::instance().importNumber();
    element.category = import::SheetRegistry::vendorNumber();
    // The model index is narrowed to 8 bits and the meaning to 16 bits.
    element.style = uint8_t(style.modelIndex());
    element.kind = uint16_t(style.meaning());
    addElements(element, style);
    return true;
}

void GisConnection::addElements(const magma::MpvBase<int32_t>& element,
                                const styles::ImportStyle& style) {
    const auto& parts = geometryParser->parts();
    // Copies the shared fields onto each object and adds its view to current; each usable part
    // makes one object.
    auto place = [&](magma::MpvObject<int32_t>& object) {
        object.base.sheet = element.sheet;
        object.base.category = element.category;
        object.base.style = element.style;
        current.add(object.view());
    };
    switch (element.kind) {
    // Every icon of the record carries the same label, the values of the texts columns joined by
    // spaces, and sits at its part's first point.
    case magma::KindIcon: {
        std::vector<std::u16string> labels;
        for (int32_t column : texts) labels.push_back(attributeValue(column));
        std::u16string label = zarn::join(labels, u" ");
        for (const auto& part : parts) {
            if (part.empty()) continue;
            auto icon = magma::MpvObject<int32_t>::icon(part.front(), label);
            place(icon);
        }
        break;
    }
    case magma::KindLine:
    case magma::KindArea: {
        const bool area = element.kind == magma::KindArea;
        std::vector<GisPoint> list;
        for (const auto& part : parts) {
            // A part without enough distinct points is dropped. The warning is only counted for
            // records of the default meaning.
            if (!makePointList(part, area, list)) {
                // Records of another kind are counted as such by the importer.
                if (element.kind == defaultStyle().meaning())
                    sourceWarnings.add("Parts with too few distinct points for a line (2) or an area (3) "
                                       "left out",
                                       "part", recordNumber, {});
                continue;
            }
            auto shape = magma::MpvObject<int32_t>::shape(magma::MpvKind(element.kind), list);
            place(shape);
        }
        break;
    }
    case magma::KindText: {
        // The label comes from the style, not from the record's attributes.
        std::u16string label = style.getProperty(0, codeStyleText);
        for (const auto& part : parts) {
            if (part.empty()) continue;
            auto text = magma::MpvObject<int32_t>::textObject(part.front(), label);
            place(text);
        }
        break;
    }
    // Any other kind produces no objects.
    default:
        break;
    }
}

std::vector<std::u16string> GisConnection::values() const {
    if (!attributeParser) return {};
    return attributeParser->values();
}

// Fills the caller's vector instead of returning a new one.
void GisConnection::valuesInto(std::vector<std::u16string>& out) const {
    if (!attributeParser) out.clear();
    else out = attributeParser->values();
}

ArcinfoConnection::ArcinfoConnection(std::string identifier, std::u16string caption)
    : GisConnection(std::move(identifier), std::move(caption), meatparser::ParserShp,
                    meatparser::ParserDbf) {}

// A count mismatch only warns: 10 shapes and 8 rows count 2 records left out, and the open still
// succeeds.
bool ArcinfoConnection::open(const std::u16string& openConfig) {
    if (!GisConnection::open(openConfig)) return false;
    int32_t shapes = geometry()->count();
    int32_t rows = attributes()->count();
    if (shapes != rows)
        sourceWarnings.addCount("Records left out because the .shp and .dbf files hold different "
                                "numbers of records",
                                shapes > rows ? shapes - rows : rows - shapes);
    return true;
}

// Column names come from the .dbf attributes rather than from the geometry.
std::vector<std::u16string> ArcinfoConnection::columnNames() const {
    std::vector<std::u16string> names;
    if (!attributes()) return names;
    for (const meatparser::ParserColumn& column : attributes()->columns())
        names.emplace_back(column.nameText());
    return names;
}

void ArcinfoConnection::setCoordinateColumns(const std::string& recipe,
                                             const std::vector<std::u16string>&) {
    if (geometry()) geometry()->setProperty(meatparser::PropertyRecipe, recipe);
}

MapinfoConnection::MapinfoConnection(std::string identifier, std::u16string caption)
    : GisConnection(std::move(identifier), std::move(caption), meatparser::ParserMif,
                    meatparser::ParserMid) {}

// Runs before the MID file opens: it passes on the MIF header's DELIMITER and CHARSET, when
// present, and the MIF column count, so the MID rows are split to match.
void MapinfoConnection::prepareCompanion() {
    if (!attributes()) return;
    const auto& header = geometry()->properties();
    auto delimiter = header.find(u"DELIMITER");
    if (delimiter != header.end())
        attributes()->setProperty(meatparser::PropertyDelimiter, zarn::toNarrow(delimiter->second));
    auto charset = header.find(u"CHARSET");
    if (charset != header.end())
        attributes()->setProperty(meatparser::PropertyCharset, zarn::toNarrow(charset->second));
    attributes()->setProperty(meatparser::PropertyColumnCount,
                              std::to_string(geometry()->columns().size()));
}

bool MapinfoConnection::open(const std::u16string& openConfig) {
    if (!GisConnection::open(openConfig)) return false;
    int32_t objects = geometry()->count();
    int32_t rows = attributes()->count();
    // Unlike the Arcinfo case, a mismatch is fatal. close() runs before addOpenError and does not
    // clear missingReader, so the message stays available in lastError.
    if (objects != rows) {
        close();
        addOpenError("The MIF file holds " + std::to_string(objects) + " objects but the MID file " +
                     std::to_string(rows) + " rows.");
        return false;
    }
    return true;
}

// Passing -1 gives each of these formats a single parser that serves both geometry and attributes.
Ov2Connection::Ov2Connection(std::string identifier, std::u16string caption)
    : GisConnection(std::move(identifier), std::move(caption), meatparser::ParserOv2, -1) {}

QexConnection::QexConnection(std::string identifier, std::u16string caption)
    : GisConnection(std::move(identifier), std::move(caption), meatparser::ParserQex, -1) {}

GpxConnection::GpxConnection(std::string identifier, std::u16string caption)
    : GisConnection(std::move(identifier), std::move(caption), meatparser::ParserGpx, -1) {}

GdalConnection::GdalConnection(std::string identifier, std::u16string caption)
    : GisConnection(std::move(identifier), std::move(caption), meatparser::ParserGdal, -1) {}

namespace {

// The text with the value of every "password=" (any case) replaced by "***".
std::u16string hidePasswords(std::u16string text) {
    // Matching is done on a lowercased copy, and both strings get the same replacement, so their
    // indexes stay aligned. A value ends at a space, ';', '|' or the end of the text:
    // "Password=abc;x" becomes "Password=***;x". The search resumes after "***".
    static const std::u16string key = u"password=";
    std::u16string lower = text;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    size_t at = lower.find(key);
    while (at != std::u16string::npos) {
        size_t start = at + key.size();
        size_t end = lower.find_first_of(u" ;|", start);
        if (end == std::u16string::npos) end = lower.size();
        text.replace(start, end - start, u"***");
        lower.replace(start, end - start, u"***");
        at = lower.find(key, start + 3);
    }
    return text;
}

}  // namespace

std::u16string GdalConnection::sourceTitle(const std::u16string& openConfig) const {
    const auto& header = geometry()->properties();
    auto dataset = header.find(u"DATASET");
    // Before open, or without a DATASET entry, the configuration itself is shown, with passwords
    // hidden.
    if (!isOpen() || dataset == header.end()) return u"GDAL: " + hidePasswords(openConfig);
    std::u16string title = u"GDAL: " + hidePasswords(dataset->second);
    auto layer = header.find(u"LAYER");
    if (layer != header.end()) title += u", layer " + layer->second;
    auto driver = header.find(u"DRIVER");
    if (driver != header.end()) title += u" (" + driver->second + u")";
    return title;
}

void GdalConnection::setCoordinateColumns(const std::string& recipe,
                                          const std::vector<std::u16string>&) {
    // Unlike the Arcinfo override, there is no null check on geometry().
    geometry()->setProperty(meatparser::PropertyRecipe, recipe);
}

void GdalConnection::setStyles(const styles::StyleList& list, const std::u16string& styleColumnName) {
    GisConnection::setStyles(list, styleColumnName);
    // Passes the default style's meaning to the GDAL reader as its preferred kind, after the base
    // class has taken the list.
    geometry()->setProperty(meatparser::PropertyPreferredKind,
                            std::to_string(defaultStyle().meaning()));
}

}  // namespace tobrin

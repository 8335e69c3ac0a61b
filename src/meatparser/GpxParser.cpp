/*
 * Reads the waypoints, routes and tracks of a GPX document as records through a libxml2 text
 * reader fed by a FileDriver. open() first makes one full pass that checks the document, counts
 * the wpt, rte and trk elements under a gpx root and notes whether they come in that order.
 * rewind() then reopens the file and advance() stops on each record element in turn. When the
 * lists are out of order, one pass is made per list kind, reopening the file each time, so records
 * still come out as waypoints, then routes, then tracks. readRecord() reads one record's points
 * and child texts, and next() moves to the record after it.
 */
#include "meatparser/GpxParser.h"

#include <libxml/xmlreader.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "filedriver/FileDriver.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace meatparser_private {

namespace {

constexpr const char* noteNoPosition =
    "Points left out because they have no valid latitude and longitude";

// The order must match fieldElements and the columns open() declares; readRecord() also relies on
// FieldElevation dividing the fields routes and tracks show from those only waypoints show.
enum Field { FieldName, FieldComment, FieldDescription, FieldType, FieldElevation, FieldTime,
             FieldSymbol, FieldCount };

// The child elements that give the columns' values, in column order.
const char* const fieldElements[FieldCount] = {"name", "cmt", "desc", "type", "ele", "time", "sym"};

// Index plus one is the list number used by listOf(), sizes and phase.
const char* const listElements[3] = {"wpt", "rte", "trk"};

bool named(const xmlChar* name, const char* wanted)
{
    return name && std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

// 1 waypoint, 2 route, 3 track, 0 anything else.
int32_t listOf(const xmlChar* name)
{
    for (int32_t i = 0; i < 3; ++i)
        if (named(name, listElements[i]))
            return i + 1;
    return 0;
}

bool isTextNode(int type)
{
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
           type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

// Degrees to thousandths of an arc second, rounded half up; false for a text
// that is not a number within the limit.
bool toMapUnit(const char* text, double limit, int32_t& value)
{
    // Example: " 1.5 " trims to 1.5 degrees, which is 5400000 units. Trailing non-blank text, a
    // non-finite value or a magnitude above the limit is refused.
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    char* end = nullptr;
    double degrees = std::strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end != '\0' || !std::isfinite(degrees) || std::fabs(degrees) > limit)
        return false;
    // Adding 0.5 before floor rounds half up, also for negatives: -0.0000002 degrees is -0.72
    // units and gives -1.
    value = static_cast<int32_t>(std::floor(degrees * 3600000.0 + 0.5));
    return true;
}

void flattenLineBreaks(std::string& value)
{
    size_t out = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A CRLF pair becomes one space, and a lone CR or LF becomes one space each: "a\r\nb"
        // gives "a b".
        if (c == '\r') {
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            c = ' ';
        } else if (c == '\n') {
            c = ' ';
        }
        value[out++] = c;
    }
    value.resize(out);
}

// "ele" as a number with one decimal; "" when it is empty or no number.
std::string elevationText(const std::string& text)
{
    if (text.empty())
        return {};
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Text that starts with no number or reads as infinite or NaN gives ""; otherwise "12.345"
    // gives "12.3".
    if (end == text.c_str() || !std::isfinite(value))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// The reason of an exception without the prefix every exception text has.
std::string withoutPrefix(const std::string& text)
{
    static const std::string prefix = "quillmoor exception: ";
    // Texts that do not start with the prefix are returned unchanged.
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace

// One streaming pass over the document: the reader over the file layer, and
// the first error the XML layer reported.
class GpxParser::Reader {
public:
    explicit Reader(const std::u16string& path) : file(path, filedriver::OpenRead)
    {
        // Messages the XML layer gives outside the reader's own handler (of
        // the input's encoding) are not printed while the reader lives.
        formerGeneric = xmlGenericError;
        // The previous generic handler is saved here and restored in the destructor, so a Reader
        // must be destroyed before another one is created; the callers reset before make_unique
        // for that reason.
        formerGenericContext = xmlGenericErrorContext;
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
        // Bytes come through readBytes from the FileDriver, and XML_PARSE_NONET stops the parser
        // from fetching anything over the network.
        reader = xmlReaderForIO(readBytes, nullptr, this, nullptr, nullptr, XML_PARSE_NONET);
        if (!reader) {
            xmlSetGenericErrorFunc(formerGenericContext, formerGeneric);
            ZARN_THROW("the XML reader could not be created");
        }
        xmlTextReaderSetStructuredErrorHandler(reader, keepFirstError, this);
    }
    ~Reader()
    {
        xmlFreeTextReader(reader);
        xmlSetGenericErrorFunc(formerGenericContext, formerGeneric);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next node (into children), or past the current node's subtree.
    // False at the end of the document; throws on an error.
    bool read() { return check(xmlTextReaderRead(reader)); }
    // Moves past the current element's whole subtree, so nested elements are never visited.
    bool skip() { return check(xmlTextReaderNext(reader)); }

    int type() const { return xmlTextReaderNodeType(reader); }
    int depth() const { return xmlTextReaderDepth(reader); }
    bool isEmpty() const { return xmlTextReaderIsEmptyElement(reader) == 1; }
    const xmlChar* localName() const { return xmlTextReaderConstLocalName(reader); }
    // The pointer belongs to the reader and is valid only until it moves on.
    const char* value() const { return reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)); }

    // A point from the current element's "lat" and "lon"; false when it has none.
    bool point(meatparser::MeatPoint& result)
    {
        xmlChar* lat = xmlTextReaderGetAttribute(reader, BAD_CAST "lat");
        xmlChar* lon = xmlTextReaderGetAttribute(reader, BAD_CAST "lon");
        bool valid = toMapUnit(reinterpret_cast<const char*>(lat), 90.0, result.y) &&
                     toMapUnit(reinterpret_cast<const char*>(lon), 180.0, result.x);
        xmlFree(lat);
        xmlFree(lon);
        return valid;
    }

private:
    bool check(int result)
    {
        // A negative result is a failure; a result of 0 after an error was recorded also throws,
        // so a document that ends early is reported rather than read as complete.
        if (result < 0 || (result == 0 && failed)) {
            // Without a recorded error, the generic message is used, and the position is 0, 0.
            if (!failed)
                message = "the document is not well-formed";
            ZARN_THROW("%s [line %d, column %d]", message.c_str(), line, column);
        }
        return result == 1;
    }

    static int readBytes(void* context, char* buffer, int length)
    {
        auto* self = static_cast<Reader*>(context);
        try {
            // A read error in the file layer is logged and answered with -1, which makes the
            // reader report a failure that check() then turns into an exception.
            return length > 0 ? int(self->file.read(buffer, uint32_t(length))) : 0;
        } catch (const std::exception& ex) {
            ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
            return -1;
        }
    }

    static void ignoreMessage(void*, const char*, ...) {}

    static void keepFirstError(void* context, xmlErrorPtr error)
    {
        auto* self = static_cast<Reader*>(context);
        // Keeps only the first error; warnings below XML_ERR_ERROR are not kept.
        if (self->failed || !error || error->level < XML_ERR_ERROR)
            return;
        self->failed = true;
        self->message = error->message ? error->message : "unknown error";
        // Trailing line breaks are trimmed and inner ones become spaces, so the message fits in
        // one line of the error text.
        while (!self->message.empty() &&
               (self->message.back() == '\n' || self->message.back() == '\r'))
            self->message.pop_back();
        for (char& c : self->message)
            if (c == '\n' || c == '\r')
                c = ' ';
        self->line = error->line;
        // int2 holds the column of the error.
        self->column = error->int2;
    }

    filedriver::FileDriver file;
    xmlGenericErrorFunc formerGeneric = nullptr;
    void* formerGenericContext = nullptr;
    xmlTextReaderPtr reader = nullptr;
    bool failed = false;
    std::string message;
    int line = 0;
    int column = 0;
};

GpxParser::GpxParser() = default;

GpxParser::~GpxParser()
{
    GpxParser::close();
}

bool GpxParser::open(const std::u16string& path)
{
    close();
    std::string narrowPath = zarn::toNarrow(path);
    try {
        reader = std::make_unique<Reader>(path);
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        close();
        error_ = "Can't open file '" + narrowPath + "'.";
        return false;
    }
    try {
        // The whole document is checked here, so that reading records later
        // meets no error; the lists are counted and their order noted.
        bool gpxRoot = false;
        int32_t last = 0;
        bool more = reader->read();
        while (more) {
            if (reader->type() != XML_READER_TYPE_ELEMENT) {
                more = reader->read();
            } else if (reader->depth() == 0) {
                gpxRoot = named(reader->localName(), "gpx");
                more = reader->read();
            } else {
                int32_t list = gpxRoot ? listOf(reader->localName()) : 0;
                if (list) {
                    ++sizes[list - 1];
                    // Example: wpt, trk, rte gives 1, 3, 2; since 2 follows 3, inOrder becomes
                    // false and reading later takes one pass per list.
                    if (list < last)
                        inOrder = false;
                    last = list;
                }
                // Each element below the root is skipped whole, so only direct children of the
                // root are counted and nested elements are never seen.
                more = reader->skip();
            }
        }
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        std::string reason = withoutPrefix(ex.what());
        close();
        error_ = "Can't read the GPX file '" + narrowPath + "': " + reason;
        return false;
    }
    filePath = path;
    count_ = sizes[0] + sizes[1] + sizes[2];
    if (count_ == 0) {
        close();
        error_ = "The GPX file '" + narrowPath + "' holds no waypoints, routes or tracks.";
        return false;
    }
    // Waypoints give icon records; routes and tracks give line records.
    if (sizes[0])
        kinds_ |= meatparser::ParserKindIcon;
    if (sizes[1] || sizes[2])
        kinds_ |= meatparser::ParserKindLine;
    columns_.emplace_back(u"name");
    columns_.emplace_back(u"comment");
    columns_.emplace_back(u"description");
    columns_.emplace_back(u"class_type");
    // Elevation is a real column with width 6 and one decimal, matching elevationText()'s format.
    columns_.emplace_back(u"elevation", meatparser::ColumnReal, 6, 1);
    columns_.emplace_back(u"time");
    columns_.emplace_back(u"symbol_name");
    // rewind() positions on the first record; if that fails, its error text is kept, or a generic
    // one is given.
    if (rewind())
        return true;
    std::string reason = error_;
    close();
    error_ = reason.empty() ? "Can't read the GPX file '" + narrowPath + "'." : reason;
    return false;
}

void GpxParser::close()
{
    MeatParser::close();
    reader.reset();
    filePath.clear();
    phase = 0;
    sizes[0] = sizes[1] = sizes[2] = 0;
    inOrder = true;
    onRecord = false;
}

bool GpxParser::provides(int32_t aspect) const
{
    return aspect == meatparser::AspectColumns || aspect == meatparser::AspectGeometry ||
           aspect == meatparser::AspectValues;
}

bool GpxParser::rewind()
{
    if (filePath.empty())
        return false;
    try {
        // The old reader goes first so its destructor restores the XML error handler before the
        // new reader saves it.
        reader.reset();
        reader = std::make_unique<Reader>(filePath);
        // In order, phase 0 accepts any list; otherwise the first pass reads only waypoints.
        phase = inOrder ? 0 : 1;
        onRecord = false;
        return advance();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        reader.reset();
        onRecord = false;
        return false;
    }
}

bool GpxParser::advance()
{
    onRecord = false;
    bool more = reader->read();
    for (;;) {
        if (!more) {
            // At the end of the document, an in-order read is finished; otherwise the next phase
            // reopens the file for the next list kind, until the track pass ends and phase becomes
            // 4.
            if (inOrder || phase >= 3) {
                phase = 4;
                return false;
            }
            ++phase;
            reader.reset();
            reader = std::make_unique<Reader>(filePath);
            more = reader->read();
            continue;
        }
        // Only elements are record candidates, and the root at depth 0 is entered rather than
        // skipped.
        if (reader->type() != XML_READER_TYPE_ELEMENT || reader->depth() == 0) {
            more = reader->read();
            continue;
        }
        int32_t list = listOf(reader->localName());
        // In order, phase follows the last list met, so lists at or after it are taken. Out of
        // order, only the list of the current pass is taken; every other depth-1 element is
        // skipped with its subtree.
        if (list != 0 && (inOrder ? list >= phase : list == phase)) {
            phase = list;
            onRecord = true;
            return true;
        }
        more = reader->skip();
    }
}

void GpxParser::readRecord()
{
    std::string texts[FieldCount];
    bool seen[FieldCount] = {};
    int32_t field = -1;        // the field whose element is open
    bool textStarted = false;  // its first text has begun
    bool textEnded = false;    // a node other than text or comment followed it
    // phase holds the list number advance() stopped on, so 1 is a waypoint, 2 a route and 3 a
    // track.
    bool waypoint = phase == 1;
    meatparser::MeatPart part;
    bool inSegment = false;

    setKind(waypoint ? 1 : 2, 0);
    if (waypoint) {
        meatparser::MeatPoint point{};
        // A waypoint's position is its own lat and lon; when they are missing or invalid the
        // record has no part and is noted.
        if (reader->point(point))
            parts_.push_back({point});
        else
            noteRecord(noteNoPosition, "point");
    }
    if (!reader->isEmpty()) {
        while (reader->read()) {
            int type = reader->type();
            int depth = reader->depth();
            // The end of the record's own element closes the record; reading stops there and
            // advance() moves on from it.
            if (depth <= 1 && type == XML_READER_TYPE_END_ELEMENT)
                break;
            if (depth == 2) {
                if (type == XML_READER_TYPE_END_ELEMENT) {
                    // The end of a trkseg closes one track part; the end of any other child closes
                    // the open field.
                    if (inSegment) {
                        parts_.push_back(std::move(part));
                        part.clear();
                        inSegment = false;
                    }
                    field = -1;
                    continue;
                }
                if (type != XML_READER_TYPE_ELEMENT)
                    continue;
                const xmlChar* name = reader->localName();
                field = -1;
                for (int32_t f = 0; f < FieldCount; ++f) {
                    // Only the first occurrence of each field element counts; an empty one is
                    // marked seen and leaves its text empty.
                    if (named(name, fieldElements[f]) && !seen[f]) {
                        seen[f] = true;
                        field = reader->isEmpty() ? -1 : f;
                        textStarted = textEnded = false;
                    }
                }
                // Route points all collect into one part; a point without a valid position is
                // noted and left out.
                if (phase == 2 && named(name, "rtept")) {
                    meatparser::MeatPoint point{};
                    if (reader->point(point))
                        part.push_back(point);
                    else
                        noteRecord(noteNoPosition, "point");
                } else if (phase == 3 && named(name, "trkseg")) {
                    // An empty trkseg still adds a part, with no points.
                    if (reader->isEmpty())
                        parts_.emplace_back();
                    else
                        inSegment = true;
                }
            } else if (depth == 3) {
                // Text is gathered from the field's direct children until a node other than text
                // or a comment follows started text: "a<!--c-->b" gives "ab", while "a<b/>c" gives
                // "a".
                if (field >= 0 && !textEnded) {
                    if (isTextNode(type)) {
                        textStarted = true;
                        if (const char* v = reader->value())
                            texts[field] += v;
                    } else if (type != XML_READER_TYPE_COMMENT && textStarted) {
                        textEnded = true;
                    }
                }
                if (inSegment && type == XML_READER_TYPE_ELEMENT && named(reader->localName(), "trkpt")) {
                    meatparser::MeatPoint point{};
                    if (reader->point(point))
                        part.push_back(point);
                    else
                        noteRecord(noteNoPosition, "point");
                }
            }
        }
    }
    // A route always gives exactly one part, even with no points; a track gives one part per
    // segment.
    if (phase == 2)
        parts_.push_back(std::move(part));
    for (std::string& text : texts)
        flattenLineBreaks(text);
    // Waypoints show all seven fields; routes and tracks show only name, comment, description and
    // type, and the rest stay empty.
    int32_t shown = waypoint ? FieldCount : FieldElevation;
    for (int32_t f = 0; f < FieldCount; ++f) {
        if (f >= shown)
            values_.emplace_back();
        else if (f == FieldElevation)
            values_.push_back(zarn::toWide(elevationText(texts[f])));
        else
            values_.push_back(zarn::toWide(texts[f]));
    }
}

bool GpxParser::next()
{
    clearRecord();
    if (!reader || !onRecord)
        return false;
    try {
        // The record is read at the current element and then the reader moves to the next one; the
        // result tells whether another record follows, not whether this one was read.
        readRecord();
        return advance();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        // On an error, the partly read record is cleared and onRecord stays false, so further
        // calls return false until rewind().
        clearRecord();
        onRecord = false;
        return false;
    }
}

}  // namespace meatparser_private

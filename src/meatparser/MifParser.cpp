/*
 * Reads a MIF file's header and its objects for the shared parser interface. open reads the header
 * up to the Data line, then runs a count pass in which every object is read but nothing is
 * converted, then seeks back to the first object. Each next() reads one object: its line held in
 * current, then its geometry lines, then its clause lines. That leaves current on the following
 * object's line, so an empty current marks the end of the data. Coordinates pass through the
 * header's Transform and then the coordinate recipe, while style clauses become style properties
 * and a key joined from them.
 */
#include "meatparser/MifParser.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <exception>

#include "filedriver/FileDriver.h"
#include "meatparser/MifCoordSys.h"
#include "meatparser/MifLine.h"
#include "meatparser/TextLines.h"
#include "styles/ImportStyle.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/text.h"

namespace meatparser_private {

namespace {

// Marks that no Data position is known: close sets it, and rewind refuses to seek while it is
// still set.
constexpr int64_t unknownPosition = 2147483647;
// Held until the header's CoordSys line, or the degrees recipe when there is none, replaces it.
const char* const defaultRecipe = "[Null()]";
// Without a coordinate system the numbers are degrees.
const char* const degreesRecipe = "[Format( 3 )]";

// Style drawers and property codes.
constexpr int32_t drawerText = 1, drawerIcon = 2, drawerLine = 3, drawerArea = 4;
// Codes used with style_ setProperty and getProperty under the drawers above; setDistinctName
// stores codeDistinct under drawer 0.
constexpr int32_t codeWidth = 1, codeFillColour = 20, codeFrameColour = 21, codeTextColour = 23,
                  codeIconFile = 26, codePattern = 27, codeFontFace = 28, codeDistinct = 30,
                  codeLabel = 32;

// Maps a brush pattern number to a name: 1 and 18 give "null", 19 to 23 join 3 as "horizontal",
// and any number not listed, such as 2 or 60, gives "solid".
const char* patternName(int64_t p)
{
    if (p == 1 || p == 18)
        return "null";
    if (p == 3 || (p >= 19 && p <= 23))
        return "horizontal";
    if (p == 4 || (p >= 24 && p <= 28))
        return "vertical";
    if (p == 5 || (p >= 29 && p <= 33))
        return "fdiagonal";
    if (p == 6 || (p >= 34 && p <= 38))
        return "bdiagonal";
    if (p == 7 || (p >= 39 && p <= 43))
        return "cross";
    if (p == 8 || (p >= 44 && p <= 46))
        return "diagcross";
    if (p == 13 || p == 14)
        return "75percent";
    if (p == 15)
        return "50percent";
    if (p == 16 || p == 17)
        return "25percent";
    return "solid";
}

// Six uppercase hex digits, e.g. 16711680 gives "FF0000".
std::u16string colourText(uint32_t colour)
{
    return zarn::toWide(zarn::format("%06X", colour));
}

int32_t roundHalfUp(double v)
{
    // Rounds half up rather than away from zero: 2.5 gives 3, and -2.5 gives -2.
    return static_cast<int32_t>(std::floor(v + 0.5));
}

bool isBlank(char c)
{
    // Used by readLine, where a line holding only these characters counts as blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Source numbers keep their fractions (projected metres, not whole units).
MifParser::MifParser() : charsetName("Neutral"), coordinates(defaultRecipe, false) {}

MifParser::~MifParser()
{
    // Runs this class's close, which resets the MIF state and then the base class's.
    MifParser::close();
}

bool MifParser::open(const std::u16string& path)
{
    // Drops any earlier file first so none of its state carries into this one.
    close();
    if (!openSourceFile(path, stream))
        return false;
    try {
        lines = std::make_unique<meatparser::TextLines>(*stream);
        std::string reason;
        if (!readHeader(reason)) {
            zarn::logger().error("%s: %s", zarn::toNarrow(path).c_str(), reason.c_str());
            close();
            error_ = "Can't parse file header.";
            return false;
        }
        // The count pass: every object is read, nothing converted.
        counting = true;
        // n counts calls to next. Each call reads one object and returns whether another follows,
        // so the call that returns false has still read the last object. Three objects give true,
        // true, false, and n = 3; n stops growing at INT32_MAX.
        int32_t n = 0;
        bool more = true;
        while (more) {
            more = next();
            if (n < INT32_MAX)
                ++n;
        }
        counting = false;
        // A failure met while counting makes the whole open fail, with the failing object's line
        // in the message.
        if (!failure.empty()) {
            std::string text = failure;
            close();
            error_ = text + " (file '" + zarn::toNarrow(path) + "')";
            return false;
        }
        count_ = n;
        if (!hasCoordSys)
            noteFile("Coordinates read as longitude and latitude in degrees because the MIF header "
                     "names no coordinate system",
                     count_);
        setKind(0, 0);
        // Goes back to the first object so the caller's first next() reads it; count_ and the
        // header properties are already set.
        if (rewind())
            return true;
        close();
        error_ = "Can't parse file header.";
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        close();
        error_ = ex.what();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        close();
        error_ = ex.what();
    }
    return false;
}

void MifParser::close()
{
    // Puts every field back to its state before any header; the decoder returns to the Neutral
    // character set.
    lines.reset();
    stream.reset();
    current.clear();
    currentNumber = 0;
    dataPosition = unknownPosition;
    dataLine = 0;
    versionNumber = 0;
    charsetName = "Neutral";
    delimiterChar = '\t';
    for (double& t : transform)
        t = 0;
    hasCoordSys = false;
    counting = false;
    failure.clear();
    decoder.setName(charsetName);
    coordinates.reset();
    MeatParser::close();
}

// Makes the next non-blank line current, with leading blanks removed and its number in
// currentNumber. At the end of the file current becomes empty, and next and readObject take that
// as the end of the data.
bool MifParser::readLine()
{
    std::string_view line;
    while (lines->next(line)) {
        size_t from = 0;
        while (from < line.size() && isBlank(line[from]))
            ++from;
        if (from == line.size())
            continue;
        current.assign(line.substr(from));
        currentNumber = lines->lineNumber();
        return true;
    }
    current.clear();
    return false;
}

bool MifParser::readHeader(std::string& reason)
{
    bool dataFound = false;
    while (readLine()) {
        MifLine tokens(current);
        // Keywords match as case-insensitive prefixes of the line; each branch skips the keyword
        // token before reading its arguments.
        if (mifKeyword(current, "DATA")) {
            dataFound = true;
            break;
        }
        if (mifKeyword(current, "VERSION")) {
            int64_t v = 0;
            // Only a version that fits int32_t is kept; otherwise the previous value stays.
            if (tokens.skip() && tokens.integer(v) && v >= INT32_MIN && v <= INT32_MAX)
                versionNumber = int32_t(v);
        } else if (mifKeyword(current, "CHARSET")) {
            std::string_view name;
            // At most 63 bytes of the name are kept.
            if (tokens.skip() && tokens.token(name))
                charsetName = std::string(name.substr(0, 63));
        } else if (mifKeyword(current, "DELIMITER")) {
            std::string_view d;
            // A quoted delimiter loses its quotes, so Delimiter "," gives ','; only the first byte
            // is kept.
            if (tokens.skip() && tokens.token(d) && !d.empty())
                delimiterChar = d[0];
        } else if (mifKeyword(current, "COORDSYS")) {
            tokens.skip();
            std::string recipe;
            // A CoordSys line that can't be read fails the whole header, with its line number in
            // front of the reason.
            if (!mifCoordSysRecipe(tokens, recipe, reason)) {
                reason = zarn::format("line %lld: %s", static_cast<long long>(currentNumber), reason.c_str());
                return false;
            }
            coordinates.setRecipe(recipe);
            hasCoordSys = true;
        } else if (mifKeyword(current, "COLUMNS")) {
            if (!readColumns(tokens, reason))
                return false;
        } else if (mifKeyword(current, "TRANSFORM")) {
            double v[4];
            // A zero keeps the value already held, and convert reads a zero multiplier as 1. E.g.
            // Transform 2,0,10,0 maps x to 2x+10 and leaves y as it is.
            if (tokens.skip() && tokens.real(v[0]) && tokens.real(v[1]) && tokens.real(v[2]) &&
                tokens.real(v[3])) {
                for (int i = 0; i < 4; ++i)
                    if (v[i] != 0)
                        transform[i] = v[i];
            }
        }
    }
    if (!dataFound) {
        reason = "no Data line";
        return false;
    }
    // The position after the Data line lets rewind return to the first object; the line number is
    // kept with it so numbering stays right after a seek.
    dataPosition = lines->offset();
    dataLine = lines->lineNumber();
    // A file with a Data line but no object after it is refused.
    if (!readLine()) {
        reason = "no object after the Data line";
        return false;
    }
    if (!decoder.setName(charsetName))
        noteFile("Text read as UTF-8 because the character set \"" + charsetName + "\" is not known", 1);
    // With no CoordSys line the numbers are taken as degrees.
    if (!hasCoordSys)
        coordinates.setRecipe(degreesRecipe);
    // Column names come before the character set in some files: decode them now.
    storeProperties();
    return true;
}

bool MifParser::readColumns(MifLine& tokens, std::string& reason)
{
    int64_t n = 0;
    // The count follows the keyword; a negative or missing count fails the header.
    if (!tokens.skip() || !tokens.integer(n) || n < 0) {
        reason = zarn::format("line %lld: a Columns line without its count", static_cast<long long>(currentNumber));
        return false;
    }
    for (int64_t i = 0; i < n; ++i) {
        if (!readLine()) {
            reason = "the file ends within the columns";
            return false;
        }
        MifLine line(current);
        std::string_view name, type;
        // The name and type tokens are required. A size in parentheses is optional, e.g. Decimal
        // (10,2) gives width 10 and 2 decimals, because the tokenizer steps over the comma.
        if (!line.token(name) || !line.token(type)) {
            reason = zarn::format("line %lld: a column without name and type", static_cast<long long>(currentNumber));
            return false;
        }
        meatparser::ParserColumn column;
        // storeProperties later overwrites this name, matching columns by index with columnBytes.
        column.setName(zarn::toWide(name));
        // Names are kept as bytes until the character set is known.
        columnBytes.emplace_back(name);
        int64_t width = 0, decimals = 0;
        if (mifKeyword(type, "CHAR")) {
            column.type = meatparser::ColumnText;
            // Sizes are clamped to 0..INT32_MAX; a missing size leaves the column's default.
            if (line.past('(') && line.integer(width))
                column.width = int32_t(std::clamp<int64_t>(width, 0, INT32_MAX));
        } else if (mifKeyword(type, "DECIMAL")) {
            column.type = meatparser::ColumnDecimal;
            if (line.past('(') && line.integer(width) && line.integer(decimals)) {
                column.width = int32_t(std::clamp<int64_t>(width, 0, INT32_MAX));
                column.decimals = int32_t(std::clamp<int64_t>(decimals, 0, INT32_MAX));
            }
        } else if (mifKeyword(type, "INTEGER")) {
            column.type = meatparser::ColumnInteger;
        } else if (mifKeyword(type, "SMALLINT")) {
            column.type = meatparser::ColumnSmallInteger;
        } else if (mifKeyword(type, "FLOAT")) {
            column.type = meatparser::ColumnReal;
        } else if (mifKeyword(type, "DATE")) {
            column.type = meatparser::ColumnDate;
        } else {
            columns_.push_back(column);
            reason = zarn::format("line %lld: the column type '%s' is not supported",
                                  static_cast<long long>(currentNumber), std::string(type).c_str());
            return false;
        }
        columns_.push_back(column);
    }
    return true;
}

void MifParser::storeProperties()
{
    // Pairs names and stored bytes by index; the byte list is emptied once decoded.
    for (size_t i = 0; i < columns_.size() && i < columnBytes.size(); ++i)
        columns_[i].setName(decoder.decode(columnBytes[i]));
    columnBytes.clear();
    double shown[4] = {transform[0], transform[1], transform[2], transform[3]};
    // With no Transform line the property reads 1.00000,0.00000,0.00000,1.00000. A zero multiplier
    // pair becomes 1 in the first place, and a zero offset pair becomes 1 in the last.
    if (shown[0] == 0 && shown[1] == 0)
        shown[0] = 1;
    if (shown[2] == 0 && shown[3] == 0)
        shown[3] = 1;
    properties_[u"VERSION"] = zarn::toWide(std::to_string(versionNumber));
    properties_[u"CHARSET"] = decoder.decode(charsetName);
    properties_[u"DELIMITER"] = decoder.decode(std::string(1, delimiterChar));
    properties_[u"TRANSFORM"] = zarn::toWide(
        zarn::format("%.5lf,%.5lf,%.5lf,%.5lf", shown[0], shown[1], shown[2], shown[3]));
}

bool MifParser::rewind()
{
    // Fails before a header has set the Data position.
    if (dataPosition == unknownPosition || !lines)
        return false;
    lines->seek(dataPosition, dataLine);
    // Clears the earlier failure so a new pass starts fresh, then loads the first object's line.
    failure.clear();
    return readLine();
}

bool MifParser::fail()
{
    // Only the first message is kept. Emptying current makes later next() calls return false, so a
    // pass stops at the first bad object.
    if (failure.empty())
        failure = zarn::format("Can't read the MIF object that starts at line %lld.",
                               static_cast<long long>(objectLine));
    clearRecord();
    setKind(0, 0);
    current.clear();
    return false;
}

bool MifParser::next()
{
    clearRecord();
    // Returns false once the data is finished or after a failure, without reading.
    if (current.empty() || !lines)
        return false;
    try {
        return readObject();
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        // An exception becomes the failure message, which fail then keeps.
        failure = ex.what();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        failure = ex.what();
    }
    return fail();
}

bool MifParser::convert(double x, double y, meatparser::MeatPoint& point)
{
    // During the count pass nothing is converted and the point keeps its value.
    if (counting)
        return true;
    // The Transform comes before the recipe. A zero multiplier reads as 1, so with no Transform
    // line the numbers reach the recipe unchanged.
    double xm = transform[0] != 0 ? transform[0] : 1;
    double ym = transform[1] != 0 ? transform[1] : 1;
    return coordinates.convert(x * xm + transform[2], y * ym + transform[3], point);
}

// One coordinate line "x y" into the part.
bool MifParser::readPoint(meatparser::MeatPart& part, bool& failed)
{
    // False only when the line is missing or lacks two numbers, which fails the object; a point
    // that won't convert is dropped and only sets failed.
    if (!readLine())
        return false;
    MifLine tokens(current);
    double x, y;
    if (!tokens.real(x) || !tokens.real(y))
        return false;
    meatparser::MeatPoint p{0, 0};
    if (convert(x, y, p))
        part.push_back(p);
    else
        failed = true;
    return true;
}

// n coordinate lines as one part.
bool MifParser::readPoints(int64_t n, meatparser::MeatPart& part)
{
    bool failed = false;
    // The reservation is capped at 65536 points, so a huge count in the file doesn't allocate up
    // front.
    if (!counting)
        part.reserve(size_t(std::min<int64_t>(n, 1 << 16)));
    for (int64_t i = 0; i < n; ++i)
        if (!readPoint(part, failed))
            return false;
    // The part is handed on only outside the count pass. Clearing it lets the same part serve the
    // next section or polygon.
    if (!counting)
        finishPart(part, failed);
    part.clear();
    return true;
}

// A line holding a count.
bool MifParser::readCount(int64_t& n)
{
    if (!readLine())
        return false;
    MifLine tokens(current);
    // The count must be a non-negative integer alone at the start of its line.
    return tokens.integer(n) && n >= 0;
}

bool MifParser::readPline(MifLine& tokens)
{
    setKind(meatparser::ParserKindLine, 0);
    meatparser::MeatPart part;
    std::string_view word;
    int64_t sections = 1, n = 0;
    // Three forms: "Pline" with the point count on the next line, "Pline n" with n points, and
    // "Pline Multiple s" with s sections, each a count line and its points.
    bool multiple = tokens.token(word) && mifKeyword(word, "MULTIPLE");
    if (multiple) {
        if (!tokens.integer(sections) || sections < 0)
            return false;
        for (int64_t s = 0; s < sections; ++s)
            if (!readCount(n) || !readPoints(n, part))
                return false;
    } else if (!word.empty()) {
        if (!MifLine::parseInteger(word, n) || n < 0 || !readPoints(n, part))
            return false;
    } else if (!readCount(n) || !readPoints(n, part)) {
        return false;
    }
    return readClauses(LineShape, {"PEN", "SMOOTH"});
}

bool MifParser::readRegion(MifLine& tokens)
{
    setKind(meatparser::ParserKindArea, 0);
    meatparser::MeatPart part;
    int64_t polygons = 0, n = 0;
    // The polygon count is on the Region line; each polygon is a count line followed by that many
    // point lines.
    if (!tokens.integer(polygons) || polygons < 0)
        return false;
    for (int64_t i = 0; i < polygons; ++i)
        if (!readCount(n) || !readPoints(n, part))
            return false;
    return readClauses(AreaShape, {"PEN", "BRUSH", "CENTER"});
}

bool MifParser::readText(MifLine& tokens)
{
    setKind(meatparser::ParserKindText, 0);
    std::string_view label;
    std::string bytes;
    // The string is either on the Text line or, when that line has nothing after the keyword, on
    // the next line.
    if (tokens.token(label)) {
        bytes.assign(label);
    } else {
        // The string on a line of its own.
        if (!readLine())
            return false;
        MifLine own(current);
        if (!own.token(label))
            return false;
        bytes.assign(label);
    }
    if (!readLine())
        return false;
    MifLine box(current);
    double x1, y1, x2, y2;
    // The box line must hold four numbers, but only the first corner places the text.
    if (!box.real(x1) || !box.real(y1) || !box.real(x2) || !box.real(y2))
        return false;
    if (!counting) {
        decoder.decode(bytes, text);
        style_->setProperty(drawerText, codeLabel, text);
        meatparser::MeatPart part;
        meatparser::MeatPoint p{0, 0};
        bool ok = convert(x1, y1, p);
        if (ok)
            part.push_back(p);
        finishPart(part, !ok);
    }
    return readClauses(TextShape, {"FONT", "ANGLE", "SPACING", "JUSTIFY", "LABEL LINE"});
}

// Rect, Roundrect and Ellipse: two corners.
bool MifParser::readBox(MifLine& tokens, bool ellipse)
{
    setKind(meatparser::ParserKindArea, 0);
    double x1, y1, x2, y2;
    if (!tokens.real(x1) || !tokens.real(y1) || !tokens.real(x2) || !tokens.real(y2))
        return false;
    // A Roundrect has a line with one number after its corners; the number must parse but is not
    // used.
    if (mifKeyword(current, "ROUNDRECT")) {
        // The radius line.
        std::string radius = current;
        if (!readLine())
            return false;
        MifLine r(current);
        double ignored;
        if (!r.real(ignored))
            return false;
        current = radius;
    }
    if (!counting) {
        meatparser::MeatPart part;
        bool ok = true;
        if (ellipse) {
            meatparser::MeatPoint a{0, 0}, b{0, 0};
            ok = convert(x1, y1, a) && convert(x2, y2, b);
            if (ok) {
                // Centre and half extents come from the converted points, with integer division.
                // E.g. a=(0,0), b=(10,4) gives centre (5,2) and radii 5 and 2.
                int64_t cx = (int64_t(a.x) + b.x) / 2, cy = (int64_t(a.y) + b.y) / 2;
                int64_t rx = std::llabs(int64_t(a.x) - b.x) / 2, ry = std::llabs(int64_t(a.y) - b.y) / 2;
                for (int i = 0; i < 100; ++i) {
                    // x uses sin and y uses cos, so the first point, at theta 0, is (cx, cy+ry):
                    // (5,4) in the example above.
                    double theta = 2 * M_PI * i / 100;
                    part.push_back({int32_t(roundHalfUp(double(rx) * std::sin(theta)) + cx),
                                    int32_t(roundHalfUp(double(ry) * std::cos(theta)) + cy)});
                }
                // Repeating the first point closes the ring, for 101 points in all.
                part.push_back(part.front());
            }
        } else {
            // Five corners make a closed ring. The first corner that fails to convert stops the
            // ring and marks the part failed.
            const double corners[5][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
            for (const auto& c : corners) {
                meatparser::MeatPoint p{0, 0};
                if (!convert(c[0], c[1], p)) {
                    ok = false;
                    break;
                }
                part.push_back(p);
            }
        }
        finishPart(part, !ok);
    }
    return readClauses(AreaShape, {"PEN", "BRUSH"});
}

bool MifParser::readMultipoint(MifLine& tokens)
{
    setKind(meatparser::ParserKindIcon, 0);
    int64_t n = 0;
    if (!tokens.integer(n) || n < 0)
        return false;
    meatparser::MeatPart part;
    // Each point is read through readPoints(1, ...), so every point becomes its own part.
    for (int64_t i = 0; i < n; ++i)
        if (!readPoints(1, part))
            return false;
    return readClauses(PointShape, {"SYMBOL"});
}

bool MifParser::readObject()
{
    MifLine tokens(current);
    tokens.skip();
    objectLine = currentNumber;
    // Copied because the reads below replace current.
    const std::string line = current;
    meatparser::MeatPart part;
    if (mifKeyword(line, "POINT")) {
        setKind(meatparser::ParserKindIcon, 0);
        double x, y;
        if (!tokens.real(x) || !tokens.real(y))
            return fail();
        meatparser::MeatPoint p{0, 0};
        bool ok = convert(x, y, p);
        if (!counting) {
            if (ok)
                part.push_back(p);
            finishPart(part, !ok);
        }
        readClauses(PointShape, {"SYMBOL"});
        // The result says whether another object follows; readClauses has left current on that
        // object's line.
        return !current.empty();
    }
    if (mifKeyword(line, "LINE")) {
        setKind(meatparser::ParserKindLine, 0);
        double x1, y1, x2, y2;
        if (!tokens.real(x1) || !tokens.real(y1) || !tokens.real(x2) || !tokens.real(y2))
            return fail();
        meatparser::MeatPoint a{0, 0}, b{0, 0};
        bool ok = convert(x1, y1, a) && convert(x2, y2, b);
        if (!counting) {
            if (ok)
                part = {a, b};
            finishPart(part, !ok);
        }
        readClauses(LineShape, {"PEN"});
        return !current.empty();
    }
    bool read;
    if (mifKeyword(line, "PLINE"))
        read = readPline(tokens);
    else if (mifKeyword(line, "REGION"))
        read = readRegion(tokens);
    else if (mifKeyword(line, "ARC")) {
        // An arc yields no geometry. Its next line is read, then Pen lines are passed over until
        // the next object's line is current.
        setKind(0, 0);
        // The angle line, then the pen clauses, are skipped.
        read = readLine();
        if (read)
            while (readLine() && mifKeyword(current, "PEN")) {
            }
    } else if (mifKeyword(line, "TEXT"))
        read = readText(tokens);
    else if (mifKeyword(line, "RECT"))
        read = readBox(tokens, false);
    else if (mifKeyword(line, "ROUNDRECT"))
        read = readBox(tokens, false);
    else if (mifKeyword(line, "ELLIPSE"))
        read = readBox(tokens, true);
    else if (mifKeyword(line, "NONE")) {
        // An object with no geometry; the line after it is the next object's.
        setKind(0, 0);
        readLine();
        read = true;
    } else if (mifKeyword(line, "MULTIPOINT"))
        read = readMultipoint(tokens);
    else
        read = false;
    // An unknown keyword or a malformed object stops reading with a failure.
    if (!read)
        return fail();
    return !current.empty();
}

// Reads the lines after the geometry while they are clauses of the object;
// the first other line is the next object's line (empty at the end).
bool MifParser::readClauses(Shape shape, std::initializer_list<const char*> keywords)
{
    // Clause keywords match as case-insensitive prefixes, so "LABEL LINE" needs its space.
    for (;;) {
        if (!readLine())
            break;
        bool clause = false;
        for (const char* k : keywords)
            if (mifKeyword(current, k))
                clause = true;
        if (!clause)
            break;
        if (!counting)
            applyClause(shape);
    }
    // The key is built even when no clause was applied, from the properties style_ holds.
    if (!counting && style_)
        setDistinctName(shape);
    return true;
}

void MifParser::applyClause(Shape shape)
{
    if (!style_)
        return;
    MifLine tokens(current);
    tokens.skip();
    // E.g. Symbol (35,0,12) gives shape 35, which becomes "UserMapinfoIcon35.png", and shape 5
    // becomes "UserMapinfoIcon05.png".
    if (mifKeyword(current, "SYMBOL")) {
        int64_t s = 0;
        MifLine again(current);
        if (!tokens.past('('))
            return;
        // A quoted file name in place of the shape number reads as shape 0.
        if (!tokens.integer(s))
            s = 0;
        // Shape 0 or less, or a quoted name, reads the line again from its start to take the first
        // token after "(" as an icon file name.
        if (s >= 1) {
            style_->setProperty(drawerIcon, codeIconFile,
                                zarn::toWide(zarn::format("UserMapinfoIcon%02d.png", int(std::min<int64_t>(s, INT32_MAX)))));
        } else {
            std::string_view name;
            if (again.skip() && again.past('(') && again.token(name))
                style_->setProperty(drawerIcon, codeIconFile, decoder.decode(name));
        }
    } else if (mifKeyword(current, "PEN")) {
        int64_t width = 0, pattern = 0;
        uint32_t colour = 0;
        // Pen (width, pattern, colour): all three must read, or the clause is ignored; the pattern
        // isn't used.
        if (!tokens.past('(') || !tokens.integer(width) || !tokens.integer(pattern) || !tokens.integer(colour))
            return;
        // On lines the colour and width are stored; on areas only the frame colour is. Other
        // shapes ignore the pen.
        if (shape == LineShape) {
            style_->setProperty(drawerLine, codeFillColour, colourText(colour));
            style_->setProperty(drawerLine, codeWidth, zarn::toWide(std::to_string(width)));
        } else if (shape == AreaShape) {
            style_->setProperty(drawerArea, codeFrameColour, colourText(colour));
        }
    } else if (mifKeyword(current, "BRUSH")) {
        int64_t pattern = 0;
        uint32_t colour = 0;
        // Brush (pattern, colour): the colour fills the area, and patternName turns the number
        // into a name.
        if (!tokens.past('(') || !tokens.integer(pattern) || !tokens.integer(colour))
            return;
        style_->setProperty(drawerArea, codeFillColour, colourText(colour));
        style_->setProperty(drawerArea, codePattern, zarn::toWide(patternName(pattern)));
    } else if (mifKeyword(current, "FONT")) {
        std::string_view face;
        int64_t fontStyle = 0, size = 0;
        uint32_t colour = 0;
        // Font ("face", style, size, colour): the face and colour are stored, while the style and
        // size are read but not used.
        if (!tokens.past('(') || !tokens.token(face) || !tokens.integer(fontStyle) || !tokens.integer(size) ||
            !tokens.integer(colour))
            return;
        style_->setProperty(drawerText, codeFontFace, decoder.decode(face));
        style_->setProperty(drawerText, codeTextColour, colourText(colour));
    }
}

// Joins the shape's style properties with "|" into one key, e.g. "FF0000|2" for a line with colour
// FF0000 and width 2.
void MifParser::setDistinctName(Shape shape)
{
    std::u16string name;
    switch (shape) {
    case PointShape:
        name = style_->getProperty(drawerIcon, codeIconFile);
        break;
    case LineShape:
        name = style_->getProperty(drawerLine, codeFillColour) + u"|" + style_->getProperty(drawerLine, codeWidth);
        break;
    case AreaShape:
        name = style_->getProperty(drawerArea, codeFillColour) + u"|" +
               style_->getProperty(drawerArea, codeFrameColour) + u"|" +
               style_->getProperty(drawerArea, codePattern);
        break;
    case TextShape:
        name = style_->getProperty(drawerText, codeFontFace) + u"|" +
               style_->getProperty(drawerText, codeTextColour);
        break;
    }
    style_->setProperty(0, codeDistinct, name);
}

bool MifParser::provides(int32_t aspect) const
{
    // Geometry and columns are the aspects this parser reports.
    return aspect == meatparser::AspectColumns || aspect == meatparser::AspectGeometry;
}

std::string MifParser::property(int32_t which) const
{
    // The recipe in force, whether set by the header, the degrees fallback or setProperty.
    if (which == meatparser::PropertyRecipe)
        return coordinates.recipe();
    return MeatParser::property(which);
}

bool MifParser::setProperty(int32_t which, const std::string& text)
{
    // Only the recipe can be set; any other property is refused with false.
    if (which != meatparser::PropertyRecipe)
        return false;
    coordinates.setRecipe(text);
    return true;
}

}  // namespace meatparser_private

/*
 * Reads a whole OV2 file into memory and walks its records by a byte offset, position. open walks
 * every record once without decoding, to count the points and to reject a truncated or unknown
 * record before any record is handed out. next then walks again from the start, skipping deleted
 * and skipper records, and fills one record per point with its name and, when inside the world,
 * its position in map units. readRecord is the one place that checks a record and steps over it;
 * rewind only resets the offset and the count of points read.
 */
#include "meatparser/Ov2Parser.h"

#include <cstring>
#include <exception>

#include "filedriver/FileDriver.h"
#include "meatparser/CodePage.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace meatparser_private {

namespace {

constexpr int32_t typeDeleted = 0;
constexpr int32_t typeSkipper = 1;
constexpr int32_t typePoint = 2;
constexpr int32_t typePointWithItems = 3;
// A type byte and a 32-bit length. A skipper is this plus a 16-byte box, and a point head adds
// longitude and latitude of 4 bytes each, making 13.
constexpr size_t headerSize = 5;
constexpr size_t skipperSize = headerSize + 16;
constexpr size_t pointHeadSize = headerSize + 8;

// Hundred-thousandths of a degree: the world's limits.
constexpr int32_t maxLongitude = 18000000;
constexpr int32_t maxLatitude = 9000000;
// Hundred-thousandths of a degree to thousandths of an arc second.
constexpr int32_t unitFactor = 36;

constexpr const char* noteRecoded = "Names not valid UTF-8 read as Windows-1252";
constexpr const char* noteOutsideWorld =
    "Points left out because their position lies outside the world";

int32_t readInt32(const uint8_t* p)
{
    // Little-endian: bytes 10 27 00 00 give 0x2710, which is 10000; a top byte of 0x80 or more
    // gives a negative value through the cast.
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// Bytes of a valid UTF-8 text (shortest forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        uint32_t cp;
        // The lead byte fixes how many continuation bytes follow. C0, C1 and F5 upward never start
        // a character, and a stray continuation byte (80 to BF) falls to the else branch and
        // fails.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte, at i + more, must lie before n.
        if (i + more >= n)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        // Overlong three- and four-byte forms and UTF-16 surrogates are refused; two-byte
        // overlongs were already refused by the C2 lower bound on the lead byte.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

}  // namespace

std::u16string decodeOv2Name(const uint8_t* text, size_t length, bool* recoded)
{
    // memchr is not called on an empty text; with no zero byte the whole length is the name.
    const void* zero = length ? std::memchr(text, 0, length) : nullptr;
    size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - text) : length;
    std::string_view bytes(reinterpret_cast<const char*>(text), n);
    if (recoded)
        *recoded = false;
    if (isValidUtf8(text, n))
        return zarn::toWide(bytes);
    if (recoded)
        *recoded = true;
    // Built on first use and shared by all later calls.
    static const meatparser::TextDecoder windows1252("CP1252");
    return windows1252.decode(bytes);
}

Ov2Parser::Ov2Parser() = default;

Ov2Parser::~Ov2Parser()
{
    Ov2Parser::close();
}

bool Ov2Parser::open(const std::u16string& path)
{
    close();
    try {
        filedriver::FileDriver file(path, filedriver::OpenRead);
        // A negative size reads as empty, and an empty file opens with no records.
        int32_t size = file.size();
        bytes.resize(size > 0 ? size_t(size) : 0);
        if (!bytes.empty() && file.read(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            ZARN_THROW("Can't read file '%s'.", zarn::toNarrow(path).c_str());
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        close();
        error_ = "Can't open file '" + zarn::toNarrow(path) + "'.";
        return false;
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        close();
        error_ = "Can't open file '" + zarn::toNarrow(path) + "'.";
        return false;
    }
    try {
        int32_t points = 0;
        // The count pass: with null outputs readRecord only checks and steps, so a bad record
        // anywhere fails open with readRecord's message.
        while (position < bytes.size()) {
            int32_t type = readRecord(nullptr, nullptr, nullptr, nullptr);
            if (type == typePoint || type == typePointWithItems)
                ++points;
        }
        count_ = points;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        std::string text = ex.what();
        close();
        error_ = text;
        return false;
    }
    setKind(1, 0);
    columns_.emplace_back(u"name");
    // rewind resets the offset, which the count pass left at the end of the data.
    return rewind();
}

void Ov2Parser::close()
{
    MeatParser::close();
    bytes.clear();
    bytes.shrink_to_fit();
    position = 0;
    read = 0;
}

bool Ov2Parser::rewind()
{
    read = 0;
    position = 0;
    return true;
}

bool Ov2Parser::provides(int32_t aspect) const
{
    return aspect == meatparser::AspectColumns || aspect == meatparser::AspectGeometry ||
           aspect == meatparser::AspectValues;
}

int32_t Ov2Parser::readRecord(int32_t* x, int32_t* y, std::u16string* name, bool* recoded)
{
    size_t start = position;
    // position never passes the end of bytes, since every step below is checked against left
    // first, so this subtraction cannot wrap.
    size_t left = bytes.size() - start;
    auto truncated = [&] {
        ZARN_THROW("truncated OV2 record at byte %zu", start);
    };
    if (left < headerSize)
        truncated();
    const uint8_t* record = bytes.data() + start;
    int32_t type = record[0];
    int32_t length = readInt32(record + 1);
    switch (type) {
    case typeDeleted:
        // A length below the 5-byte header could leave position short of the next record, or
        // unmoved at 0 so that the walk never ends; a length past the end would leave the data.
        if (length < int32_t(headerSize) || size_t(length) > left)
            truncated();
        position += size_t(length);
        return type;
    case typeSkipper:
        if (left < skipperSize)
            truncated();
        position += skipperSize;
        return type;
    case typePoint:
    case typePointWithItems:
        if (length < int32_t(pointHeadSize) || size_t(length) > left)
            truncated();
        if (x && y) {
            *x = readInt32(record + 5);
            *y = readInt32(record + 9);
        }
        if (name)
            *name = decodeOv2Name(record + pointHeadSize, size_t(length) - pointHeadSize, recoded);
        position += size_t(length);
        return type;
    default:
        ZARN_THROW("unknown OV2 file structure");
    }
}

bool Ov2Parser::next()
{
    clearRecord();
    try {
        std::u16string name;
        int32_t longitude = 0;
        int32_t latitude = 0;
        bool recoded = false;
        // Deleted and skipper records are stepped over; running off the end gives false with an
        // empty record.
        for (;;) {
            if (position >= bytes.size())
                return false;
            int32_t type = readRecord(&longitude, &latitude, &name, &recoded);
            if (type == typePoint || type == typePointWithItems)
                break;
        }
        values_.push_back(std::move(name));
        if (recoded)
            noteRecord(noteRecoded);
        // The limits are inclusive: exactly 180 degrees, 18000000, still gives a point. A point
        // out of range keeps its name value but gets no part.
        if (longitude < -maxLongitude || longitude > maxLongitude || latitude < -maxLatitude ||
            latitude > maxLatitude)
            noteRecord(noteOutsideWorld);
        else
            parts_.push_back({meatparser::MeatPoint{longitude * unitFactor, latitude * unitFactor}});
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        clearRecord();
        return false;
    }
    ++read;
    // This is true while more points follow: with three points, the third call fills its record
    // and returns false.
    return read < count_;
}

}  // namespace meatparser_private

#include "magma/cache/CacheLines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filedriver/FileDriver.h"

namespace magma::cache_lines {

namespace {

constexpr size_t readBlockSize = 1 << 16;

// The end of a line inside data[from, size): the index of the line feed that
// ends it, or size when it does not end there. `quoted` carries the quote
// state across calls.
size_t findLineEnd(const char* data, size_t from, size_t size, bool& quoted)
{
    for (size_t i = from; i < size; ++i) {
        char c = data[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n' && !quoted)
            return i;
    }
    return size;
}

// A decimal integer followed by a comma or the end of the line.
bool scanInt(std::string_view line, size_t& at, int64_t& value)
{
    size_t i = at;
    bool negative = i < line.size() && line[i] == '-';
    if (negative)
        ++i;
    size_t digits = i;
    int64_t v = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - digits < 11)
        v = v * 10 + (line[i++] - '0');
    if (i == digits || (i < line.size() && line[i] != ','))
        return false;
    value = negative ? -v : v;
    at = i < line.size() ? i + 1 : i;
    return true;
}

bool scanCoordinate(std::string_view line, size_t& at, int32_t& value)
{
    int64_t v = 0;
    if (!scanInt(line, at, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

}  // namespace

bool scanPoints(std::string_view line, int32_t& kind, std::vector<TmPoint<int32_t>>& points)
{
    points.clear();
    size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return false;
    std::string_view name = line.substr(0, comma);
    size_t at = comma + 1;
    TmPoint<int32_t> p;
    if (name == "icon" || name == "text" || name == "mark") {
        kind = name == "icon" ? 1 : name == "text" ? 16 : 32;
        if (!scanCoordinate(line, at, p.x) || !scanCoordinate(line, at, p.y))
            return false;
        points.push_back(p);
        return true;
    }
    if (name != "line" && name != "area" && name != "link")
        return false;
    kind = name == "line" ? 2 : name == "area" ? 4 : 8;
    int64_t count = 0;
    if (!scanInt(line, at, count))
        return false;
    if (count > int64_t(line.size()))
        return false;
    for (int64_t k = 0; k < count; ++k) {
        if (!scanCoordinate(line, at, p.x) || !scanCoordinate(line, at, p.y))
            return false;
        points.push_back(p);
    }
    return true;
}

void appendUtf8(std::string& out, std::u16string_view text)
{
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

void decodeUtf8(std::string_view bytes, std::u16string& out)
{
    // Every character takes at least one byte: the text fits in as many
    // characters as there are bytes, written in place and cut to size.
    size_t n = bytes.size();
    out.resize(n);
    char16_t* to = out.data();
    for (size_t i = 0; i < n;) {
        uint8_t b = uint8_t(bytes[i++]);
        auto more = [&]() -> unsigned { return i < n ? uint8_t(bytes[i++]) & 0x3Fu : 0u; };
        if (b < 0x80) {
            *to++ = char16_t(b);
        } else if ((b & 0xE0) == 0xC0) {
            unsigned c = (unsigned(b & 0x1F) << 6) | more();
            *to++ = char16_t(c);
        } else if ((b & 0xF0) == 0xE0) {
            unsigned c = unsigned(b & 0x0F) << 12;
            c |= more() << 6;
            c |= more();
            *to++ = char16_t(c);
        } else if ((b & 0xF8) == 0xF0 || (b & 0xFC) == 0xF8 || (b & 0xFE) == 0xFC) {
            size_t skip = (b & 0xF8) == 0xF0 ? 3 : (b & 0xFC) == 0xF8 ? 4 : 5;
            i = std::min(n, i + skip);
            *to++ = u'?';
        } else {
            *to++ = u'?';
        }
    }
    out.resize(size_t(to - out.data()));
}

uint32_t firstReadFor(uint32_t fileSize, int32_t lines)
{
    if (lines <= 0)
        return 256;
    uint64_t average = fileSize / uint64_t(lines);
    return uint32_t(std::min<uint64_t>(256, (average * 3 / 2 + 32 + 31) & ~uint64_t(31)));
}

bool readLineAt(filedriver::FileDriver& file, uint32_t offset, uint32_t fileSize, std::string& out,
                uint32_t firstRead)
{
    out.clear();
    if (offset >= fileSize || offset > uint32_t(INT32_MAX))
        return false;
    // Positioned reads (no seek): most lines take one.
    char chunk[256];
    bool quoted = false;
    for (uint32_t at = offset;;) {
        uint32_t want = at == offset ? std::clamp<uint32_t>(firstRead, 1, sizeof chunk) : sizeof chunk;
        uint32_t got = file.readAt(int32_t(at), chunk, want);
        if (got == 0)
            return true;
        size_t stop = findLineEnd(chunk, 0, got, quoted);
        out.append(chunk, stop);
        if (stop < got)
            return true;
        at += got;
        if (at > uint32_t(INT32_MAX))
            return true;
    }
}

LineReader::LineReader(filedriver::FileDriver& file) : file(file), block(readBlockSize)
{
    file.seek(0, filedriver::FromBegin);
}

bool LineReader::fill()
{
    if (atEnd)
        return false;
    // Keep the unread rest at the start of the block; grow it for long lines.
    size_t rest = end - begin;
    if (begin > 0) {
        std::memmove(block.data(), block.data() + begin, rest);
        blockOffset += uint32_t(begin);
        begin = 0;
        end = rest;
    }
    if (end == block.size())
        block.resize(block.size() * 2);
    uint32_t got = file.read(block.data() + end, uint32_t(block.size() - end));
    if (got == 0) {
        atEnd = true;
        return false;
    }
    end += got;
    return true;
}

bool LineReader::next(std::string& line, uint32_t& offset)
{
    bool quoted = false;
    size_t scanned = begin;
    for (;;) {
        size_t stop = findLineEnd(block.data(), scanned, end, quoted);
        if (stop < end) {
            offset = blockOffset + uint32_t(begin);
            line.assign(block.data() + begin, stop - begin);
            begin = stop + 1;
            return true;
        }
        size_t consumed = end - begin;
        if (!fill()) {
            if (consumed == 0)
                return false;
            // A last line without its line feed.
            offset = blockOffset + uint32_t(begin);
            line.assign(block.data() + begin, end - begin);
            begin = end;
            return true;
        }
        scanned = begin + consumed;
    }
}

}  // namespace magma::cache_lines

#include "magma/cache/CacheLines.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "filedriver/FileDriver.h"
#include "magma/model/MpvText.h"

namespace magma::cache_lines {

namespace {

constexpr size_t readBlockSize = 1 << 16;

// Writes the one to three bytes of a 16-bit character and returns the end.
inline char* putUtf8(char* to, char16_t c)
{
    if (c < 0x80) {
        *to++ = char(c);
    } else if (c < 0x800) {
        *to++ = char(0xC0 | (c >> 6));
        *to++ = char(0x80 | (c & 0x3F));
    } else {
        *to++ = char(0xE0 | (c >> 12));
        *to++ = char(0x80 | ((c >> 6) & 0x3F));
        *to++ = char(0x80 | (c & 0x3F));
    }
    return to;
}

// The end of a line inside data[from, size): the index of the line feed that
// ends it, or size when it does not end there. `quoted` carries the quote
// state across calls.
size_t findLineEnd(const char* data, size_t from, size_t size, bool& quoted)
{
    // Jumps from quote to quote and to the line feed with memchr; the line
    // feed found is kept while the quotes before it are passed, so every
    // byte is looked at about once.
    auto find = [&](char c, size_t at, size_t to) {
        const void* p = std::memchr(data + at, c, to - at);
        return p ? size_t(static_cast<const char*>(p) - data) : to;
    };
    size_t feed = from;  // the first line feed found since the last search
    bool feedKnown = false;
    for (size_t i = from; i < size;) {
        if (quoted) {
            size_t close = find('"', i, size);
            if (close == size)
                return size;
            quoted = false;
            i = close + 1;
            continue;
        }
        if (!feedKnown || feed < i) {
            feed = find('\n', i, size);
            feedKnown = true;
        }
        size_t open = find('"', i, feed);
        if (open == feed)
            return feed;
        quoted = true;
        i = open + 1;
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

void appendNumber(std::string& out, int64_t value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendCommaNumber(std::string& out, int64_t value)
{
    out.push_back(',');
    appendNumber(out, value);
}

// Enclosed in double quotes, inner double quotes doubled.
void appendQuotedUtf8(std::string& out, std::u16string_view text)
{
    out.push_back('"');
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'"')
            continue;
        appendUtf8(out, text.substr(from, i + 1 - from));
        out.push_back('"');
        from = i + 1;
    }
    appendUtf8(out, text.substr(from));
    out.push_back('"');
}

}  // namespace

namespace {

// The quoted field that starts at line[at] (inner double quotes doubled),
// decoded from UTF-8 into out; `at` moves past its closing quote. False when
// no quoted field starts there or it does not end.
bool readQuotedField(std::string_view line, size_t& at, std::string& unquoted, std::u16string& out)
{
    if (at >= line.size() || line[at] != '"')
        return false;
    size_t from = at + 1;
    bool doubled = false;
    for (size_t i = from;;) {
        size_t close = line.find('"', i);
        if (close == std::string_view::npos)
            return false;
        if (close + 1 < line.size() && line[close + 1] == '"') {
            if (!doubled)
                unquoted.clear();
            doubled = true;
            unquoted.append(line.substr(from, close + 1 - from));
            i = from = close + 2;
            continue;
        }
        if (doubled) {
            unquoted.append(line.substr(from, close - from));
            decodeUtf8(unquoted, out);
        } else {
            decodeUtf8(line.substr(from, close - from), out);
        }
        at = close + 1;
        return true;
    }
}

}  // namespace

bool splitQuotedFields(std::string_view line, std::vector<std::u16string>& values)
{
    size_t n = 0;
    std::string unquoted;
    for (size_t at = 0;;) {
        if (n == values.size())
            values.emplace_back();
        if (!readQuotedField(line, at, unquoted, values[n++]))
            return false;
        if (at == line.size())
            break;
        if (line[at++] != ',')
            return false;
    }
    values.resize(n);
    return true;
}

bool readObjectLine(std::string_view line, MpvObject<int32_t>& object)
{
    size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return false;
    std::string_view name = line.substr(0, comma);
    size_t at = comma + 1;
    // A fresh object that keeps the memory of the strings and vectors, so
    // that a reader that reuses its object allocates next to nothing.
    object.base = MpvBase<int32_t>();
    object.points.clear();
    object.text.clear();
    object.second.clear();
    object.house.clear();
    object.picture.clear();
    MpvBase<int32_t>& b = object.base;
    if (name == "icon") {
        TmPoint<int32_t> p;
        thread_local std::string unquoted;
        // A label with a NUL character is left to fromText.
        if (!scanCoordinate(line, at, p.x) || !scanCoordinate(line, at, p.y)
            || line.find('\0', at) != std::string_view::npos
            || !readQuotedField(line, at, unquoted, object.text) || at != line.size())
            return false;
        b.kind = KindIcon;
        b.setPoint(p);
        return true;
    }
    if (name != "line" && name != "area")
        return false;
    int32_t count = 0;
    if (!scanCoordinate(line, at, count) || count > int32_t(line.size()))
        return false;
    b.kind = name == "line" ? KindLine : KindArea;
    b.line.count = count;
    if (count < 1) {
        object.points.assign(1, TmPoint<int32_t>::none());
        return at == line.size();
    }
    object.points.resize(size_t(count));
    for (TmPoint<int32_t>& p : object.points)
        if (!scanCoordinate(line, at, p.x) || !scanCoordinate(line, at, p.y))
            return false;
    return at == line.size();
}

void appendObjectLine(std::string& out, const MpvView<int32_t>& object)
{
    const MpvBase<int32_t>& b = object.base;
    switch (b.kind) {
    case KindIcon:
        out.append("icon");
        appendCommaNumber(out, b.icon.x);
        appendCommaNumber(out, b.icon.y);
        out.push_back(',');
        appendQuotedUtf8(out, object.text);
        return;
    case KindLine:
    case KindArea: {
        out.append(b.kind == KindLine ? "line" : "area");
        int32_t n = b.vertexCount();
        appendCommaNumber(out, n);
        for (int32_t i = 0; i < n; ++i) {
            TmPoint<int32_t> p = i < object.pointCount && object.points ? object.points[i]
                                                                        : TmPoint<int32_t>::none();
            appendCommaNumber(out, p.x);
            appendCommaNumber(out, p.y);
        }
        return;
    }
    default:
        appendUtf8(out, toText(object, 0));
        return;
    }
}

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
    // Room for the longest form (three bytes a character), written in place
    // and cut to size: one pass, no growth check per byte.
    size_t at = out.size();
    out.resize(at + 3 * text.size());
    char* to = out.data() + at;
    for (char16_t c : text)
        to = putUtf8(to, c);
    out.resize(size_t(to - out.data()));
}

void appendCsvField(std::string& out, std::u16string_view value)
{
    // A doubled quote takes two bytes, fewer than the longest form.
    size_t at = out.size();
    out.resize(at + 2 + 3 * value.size());
    char* to = out.data() + at;
    *to++ = '"';
    for (char16_t c : value) {
        if (c == u'"')
            *to++ = '"';
        else if (c == 0)
            continue;
        to = putUtf8(to, c);
    }
    *to++ = '"';
    out.resize(size_t(to - out.data()));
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

LineAtReader::LineAtReader(filedriver::FileDriver& file, uint32_t fileSize)
    : file(file), fileSize(fileSize), ownBlock(blockSize), block(ownBlock)
{
}

LineAtReader::LineAtReader(filedriver::FileDriver& file, uint32_t fileSize, std::vector<char>& block)
    : file(file), fileSize(fileSize), block(block)
{
    if (block.empty())
        block.resize(blockSize);
}

bool LineAtReader::load(uint32_t offset)
{
    blockOffset = offset;
    end = 0;
    uint32_t want = uint32_t(std::min<uint64_t>(block.size(), fileSize - offset));
    end = file.readAt(int32_t(offset), block.data(), want);
    return end > 0;
}

bool LineAtReader::lineAt(uint32_t offset, std::string_view& line)
{
    if (offset >= fileSize || offset > uint32_t(INT32_MAX))
        return false;
    if ((offset < blockOffset || offset >= blockOffset + end) && !load(offset))
        return false;
    size_t from = offset - blockOffset;
    size_t scanned = from;
    bool quoted = false;
    for (;;) {
        size_t stop = findLineEnd(block.data(), scanned, end, quoted);
        if (stop < end) {
            line = std::string_view(block.data() + from, stop - from);
            return true;
        }
        uint32_t held = blockOffset + uint32_t(end);
        if (held >= fileSize) {
            // A last line without its line feed.
            line = std::string_view(block.data() + from, end - from);
            return true;
        }
        // The line goes on beyond the block: keep its start, read on.
        size_t rest = end - from;
        std::memmove(block.data(), block.data() + from, rest);
        blockOffset += uint32_t(from);
        from = 0;
        end = rest;
        scanned = rest;
        if (end == block.size())
            block.resize(block.size() * 2);
        uint32_t want = uint32_t(std::min<uint64_t>(block.size() - end, fileSize - (blockOffset + end)));
        uint32_t got = file.readAt(int32_t(blockOffset + end), block.data() + end, want);
        if (got == 0)
            return false;
        end += got;
    }
}

}  // namespace magma::cache_lines

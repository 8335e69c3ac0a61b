/*
 * Turns dBase field bytes into UTF-16 and resolves code page names for iconv. TextDecoder fixes
 * its path at construction, and decode() only dispatches on it. The three paths are the built-in
 * UTF-8 decoder, a 256-entry table filled by probing iconv once per byte, or a live iconv
 * descriptor for multibyte code pages. The name helpers map a language-driver byte, or the text of
 * a .cpg file, to an iconv name. codePageOfCpg also opens and closes a descriptor to confirm iconv
 * accepts the name.
 */
#include "meatparser/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace meatparser {

// Owns the iconv descriptor and closes it on destruction; iconv_t(-1) marks one that was never
// opened.
struct TextDecoder::Converter {
    iconv_t cd = iconv_t(-1);
    ~Converter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

namespace {

bool isContinuation(uint8_t b)
{
    // Continuation bytes have the bit pattern 10xxxxxx.
    return (b & 0xC0) == 0x80;
}

// One character from a code page through iconv: the UTF-16 units of the
// bytes [in, in + size), or false when iconv cannot take them.
bool convertOne(iconv_t cd, const char* in, size_t size, std::u16string& out, size_t& used)
{
    char buffer[16];
    char* src = const_cast<char*>(in);
    size_t left = size;
    char* dst = buffer;
    size_t room = sizeof buffer;
    // Resets the conversion state, so each probe starts from the initial shift state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &src, &left, &dst, &room);
    used = size - left;
    // The output is UTF-16LE: each pair of bytes is the low byte, then the high byte, of one unit.
    for (char* p = buffer; p + 1 < dst; p += 2)
        out.push_back(char16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)));
    // Counts as taken when iconv consumed some input, even if it reported an error afterwards.
    return r != size_t(-1) || used > 0;
}

}  // namespace

std::u16string decodeUtf8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = uint8_t(bytes[i]);
        if (b == 0)
            break;
        if (b < 0x80) {
            out.push_back(char16_t(b));
            ++i;
            continue;
        }
        // Lead byte patterns: 110xxxxx gives 2, 1110xxxx gives 3, up to 1111110x giving 6. A stray
        // continuation byte, or 0xFE/0xFF, gives 1 and becomes "?".
        int length = (b & 0xE0) == 0xC0 ? 2
                     : (b & 0xF0) == 0xE0 ? 3
                     : (b & 0xF8) == 0xF0 ? 4
                     : (b & 0xFC) == 0xF8 ? 5
                     : (b & 0xFE) == 0xFC ? 6
                                          : 1;
        // The bytes that continue the sequence; a byte that cannot (or the
        // end of the value) breaks it, and decoding goes on at that byte.
        int taken = 1;
        while (taken < length && i + size_t(taken) < n && isContinuation(uint8_t(bytes[i + size_t(taken)])))
            ++taken;
        // E.g. E2 82 AC: length 3, taken 3, giving (0x2<<12)|(0x02<<6)|0x2C = 0x20AC. For C3 41:
        // taken stays 1, so "?" is written, i moves one byte, and 41 decodes as "A".
        if (length == 1 || taken < length || length > 3) {
            out.push_back(u'?');
        } else if (length == 2) {
            out.push_back(char16_t(((b & 0x1F) << 6) | (uint8_t(bytes[i + 1]) & 0x3F)));
        } else {
            out.push_back(char16_t(((b & 0x0F) << 12) | ((uint8_t(bytes[i + 1]) & 0x3F) << 6) |
                                   (uint8_t(bytes[i + 2]) & 0x3F)));
        }
        i += size_t(taken);
    }
    return out;
}

TextDecoder::TextDecoder(const std::string& codePage) : name("UTF-8")
{
    // An empty name, "UTF-8", or (below) a name iconv_open rejects all keep the defaults: utf8
    // true and name "UTF-8".
    if (codePage.empty() || codePage == "UTF-8")
        return;
    auto c = std::make_unique<Converter>();
    c->cd = iconv_open("UTF-16LE", codePage.c_str());
    if (c->cd == iconv_t(-1))
        return;
    name = codePage;
    utf8 = false;
    // A code page where every byte alone is a character (or undefined)
    // is read through a table.
    singleByte = true;
    // Byte 0 is not probed because decode() stops at the first NUL, so table[0] stays 0.
    for (int b = 1; b < 256 && singleByte; ++b) {
        char byte = char(b);
        std::u16string one;
        size_t used = 0;
        if (!convertOne(c->cd, &byte, 1, one, used)) {
            table[b] = u'?';
            // EINVAL: the byte begins a longer sequence.
            if (errno == EINVAL)
                singleByte = false;
            continue;
        }
        // A byte that converts to no unit or to more than one is stored as "?".
        table[b] = one.size() == 1 ? one[0] : u'?';
    }
    // The descriptor is kept even on the table path; decode() uses it only when singleByte is
    // false.
    converter = std::move(c);
}

TextDecoder::~TextDecoder() = default;

std::u16string TextDecoder::decode(std::string_view bytes) const
{
    // Everything from the first NUL byte on is ignored, on every path.
    size_t end = bytes.find('\0');
    if (end != std::string_view::npos)
        bytes = bytes.substr(0, end);
    if (utf8)
        return decodeUtf8(bytes);
    std::u16string out;
    out.reserve(bytes.size());
    if (singleByte) {
        for (char b : bytes)
            out.push_back(table[uint8_t(b)]);
        return out;
    }
    // Whole value at once; on a byte iconv cannot take, "?" and on.
    iconv_t cd = converter->cd;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    // Room for four output bytes per input byte plus slack. If iconv still reports E2BIG, the loop
    // emits what was written and calls again from where it stopped.
    std::string buffer(bytes.size() * 4 + 8, '\0');
    while (left > 0) {
        char* dst = buffer.data();
        size_t room = buffer.size();
        size_t r = iconv(cd, &src, &left, &dst, &room);
        for (char* p = buffer.data(); p + 1 < dst; p += 2)
            out.push_back(char16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)));
        // For any error other than a full buffer, one "?" stands for the offending byte, that byte
        // is skipped and the state is reset before going on.
        if (r == size_t(-1) && left > 0 && errno != E2BIG) {
            out.push_back(u'?');
            ++src;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string codePageOfLanguageDriver(int languageDriver)
{
    // Unlisted bytes give "", which TextDecoder treats as UTF-8.
    switch (languageDriver) {
    case 1:
        return "CP437";
    case 2:
        return "CP850";
    case 3:
    case 87:
        return "CP1252";
    case 100:
        return "CP852";
    case 101:
        return "CP866";
    case 120:
        return "CP950";
    case 121:
        return "CP949";
    case 122:
        return "CP936";
    case 123:
        return "CP932";
    case 200:
        return "CP1250";
    case 201:
        return "CP1251";
    case 202:
        return "CP1254";
    case 203:
        return "CP1253";
    case 204:
        return "CP1257";
    default:
        return std::string();
    }
}

std::string codePageOfCpg(std::string_view cpgText)
{
    std::string text;
    // Only the first line counts; it is upper-cased so that names match case-insensitively.
    for (char c : cpgText) {
        if (c == '\r' || c == '\n' || c == '\0')
            break;
        text.push_back(char(std::toupper(uint8_t(c))));
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    size_t start = text.find_first_not_of(" \t");
    text = start == std::string::npos ? std::string() : text.substr(start);
    // Blank text, or text over 32 characters, names no code page.
    if (text.empty() || text.size() > 32)
        return std::string();
    auto digitsOnly = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::string name;
    if (text == "UTF-8" || text == "UTF8") {
        return "UTF-8";
    } else if (digitsOnly(text)) {
        // "1252" and ESRI's "88591" forms.
        if (text.size() == 5 && text.compare(0, 4, "8859") == 0)
            name = "ISO-8859-" + text.substr(4);
        else
            name = "CP" + text;
    } else if (text.compare(0, 2, "CP") == 0 && digitsOnly(std::string_view(text).substr(2))) {
        name = text;
    } else if (text.compare(0, 8, "WINDOWS-") == 0 && digitsOnly(std::string_view(text).substr(8))) {
        name = "CP" + text.substr(8);
    } else if (text.compare(0, 8, "ISO-8859") == 0 || text.compare(0, 7, "ISO8859") == 0 ||
               text.compare(0, 8, "ISO 8859") == 0) {
        // "ISO8859-2" drops 7 characters and then the "-"; "ISO-8859-15" and "ISO 8859_15" drop 8
        // and then the separator. Each gives "ISO-8859-" plus the digits.
        std::string rest = text.substr(text.compare(0, 7, "ISO8859") == 0 ? 7 : 8);
        if (!rest.empty() && (rest[0] == '-' || rest[0] == '_'))
            rest.erase(0, 1);
        if (!digitsOnly(rest))
            return std::string();
        name = "ISO-8859-" + rest;
    } else if (text == "LATIN1") {
        name = "ISO-8859-1";
    } else {
        return std::string();
    }
    // Returns a mapped name only when iconv can open it to UTF-16LE on this system.
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == iconv_t(-1))
        return std::string();
    iconv_close(cd);
    return name;
}

}  // namespace meatparser

/*
 * Maps the character set name of a MIF header to an iconv code page and decodes source bytes to
 * UTF-16 with it. setName picks the code page through iconvNameOf and builds a TextDecoder for it,
 * keeping none for UTF-8. decode then widens pure ASCII directly, passes UTF-8 through
 * zarn::toWide and hands anything else to the decoder. For "NEUTRAL" the decoder is built for
 * CP1252 and used only when the bytes fail validUtf8.
 */
#include "meatparser/SourceCharset.h"

#include <cctype>

#include "meatparser/CodePage.h"
#include "zarn/text.h"

namespace meatparser {

namespace {

const char* const utf8 = "UTF-8";
const char* const neutral = "NEUTRAL";

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsNoCase(std::string_view text, std::string_view prefix)
{
    // The text must be strictly longer than the prefix, so a bare "CodePage" or "ISO8859_" is not
    // matched.
    return text.size() > prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The iconv name of a character set name of the MIF header, or "" when the
// name is not known.
std::string iconvNameOf(std::string_view name)
{
    static const struct {
        const char* mif;
        const char* iconv;
    } names[] = {
        {"UTF-8", utf8},
        {"UTF8", utf8},
        {"Neutral", neutral},
        {"WindowsLatin1", "CP1252"},
        {"WindowsLatin2", "CP1250"},
        {"WindowsCyrillic", "CP1251"},
        {"WindowsGreek", "CP1253"},
        {"WindowsTurkish", "CP1254"},
        {"WindowsHebrew", "CP1255"},
        {"WindowsArabic", "CP1256"},
        {"WindowsBalticRim", "CP1257"},
        {"WindowsVietnamese", "CP1258"},
        {"WindowsThai", "CP874"},
        {"WindowsSimpChinese", "CP936"},
        {"WindowsTradChinese", "CP950"},
        {"WindowsJapanese", "CP932"},
        {"WindowsKorean", "CP949"},
        {"MacRoman", "MACINTOSH"},
        {"ISO8859_10", "ISO-8859-10"},
        {"ISO8859_11", "ISO-8859-11"},
        {"ISO8859_13", "ISO-8859-13"},
        {"ISO8859_14", "ISO-8859-14"},
        {"ISO8859_15", "ISO-8859-15"},
    };
    for (const auto& n : names)
        if (equalNoCase(name, n.mif))
            return n.iconv;
    // Single-digit ISO parts only, such as "iso8859_5" giving "ISO-8859-5"; the two-digit ones are
    // in the table above, and "ISO8859_0" is not known.
    if (startsNoCase(name, "ISO8859_") && name.size() == 9 && name[8] >= '1' && name[8] <= '9')
        return std::string("ISO-8859-") + name[8];
    // The digits after the eight letters are kept as they are: "CodePage437" gives "CP437".
    if (startsNoCase(name, "CodePage") && allDigits(name.substr(8)))
        return "CP" + std::string(name.substr(8));
    return std::string();
}

void widenAscii(std::string_view bytes, std::u16string& out)
{
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
}

bool ascii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

SourceCharset::SourceCharset() : codePage(utf8) {}

SourceCharset::~SourceCharset() = default;

bool SourceCharset::setName(std::string_view name)
{
    // Dropped first so that a decoder built for an earlier name never outlives a new choice.
    decoder.reset();
    std::string wanted = iconvNameOf(name);
    codePage = wanted.empty() ? utf8 : wanted;
    if (codePage != utf8) {
        decoder = std::make_unique<TextDecoder>(codePage == neutral ? "CP1252" : codePage);
        // TextDecoder reports "UTF-8" as its code page when it cannot decode the one asked for;
        // the name then counts as not known.
        if (decoder->codePage() == utf8) {
            // A code page this system cannot decode.
            decoder.reset();
            codePage = utf8;
            return false;
        }
    }
    return !wanted.empty();
}

bool SourceCharset::validUtf8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        uint32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // n - i counts the lead byte too, so a sequence needs more + 1 bytes: a lone C3 at the end
        // (n - i = 1, more = 1) fails.
        if (n - i <= more)
            return false;
        // The lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        uint32_t value = c & (0x3F >> more);
        for (size_t k = 1; k <= more; ++k) {
            unsigned char d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (d & 0x3F);
        }
        // Overlong forms fall under min (E0 80 80 decodes to 0), F4 90 80 80 lies above U+10FFFF,
        // and encoded surrogates are refused too.
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::u16string SourceCharset::decode(std::string_view bytes)
{
    std::u16string out;
    decode(bytes, out);
    return out;
}

void SourceCharset::decode(std::string_view bytes, std::u16string& out)
{
    // Pure ASCII is widened byte by byte without consulting the decoder.
    if (ascii(bytes)) {
        widenAscii(bytes, out);
        return;
    }
    // Without a decoder the set is UTF-8 or unknown; a Neutral text that is valid UTF-8 is taken
    // as UTF-8 and read as CP1252 only otherwise.
    if (!decoder || (codePage == neutral && validUtf8(bytes)))
        out = zarn::toWide(bytes);
    else
        out = decoder->decode(bytes);
}

}  // namespace meatparser

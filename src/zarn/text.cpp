/*
 * Converts between UTF-8 and UTF-16, replacing each unit that cannot be decoded with '?', and
 * offers trim, split and join for both string types through shared templates.
 */
#include "zarn/text.h"

#include <cstdint>

namespace zarn {

std::u16string toWide(std::string_view narrow)
{
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit, and a four-byte sequence yields two, so the
    // input size bounds the output.
    out.reserve(narrow.size());
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    size_t n = narrow.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // The lead byte gives the count of continuation bytes and its own payload bits; a stray
        // continuation byte or an invalid lead falls to the else branch.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out += u'?';
            ++i;
            continue;
        }
        // A sequence running past the end yields '?' for the lead byte alone; decoding resumes at
        // the next byte, which then gets its own '?'.
        if (i + static_cast<size_t>(extra) >= n) {
            out += u'?';
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char t = s[i + static_cast<size_t>(k)];
            if ((t & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (t & 0x3F);
        }
        // The minimum for each length rejects overlong forms: C0 80 decodes to 0, below 0x80.
        // Values above U+10FFFF and surrogate code points are rejected too.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Only the lead byte is skipped, so the bytes after it are examined again on their
            // own.
            out += u'?';
            ++i;
            continue;
        }
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string toNarrow(std::u16string_view wide)
{
    std::string out;
    out.reserve(wide.size());
    size_t n = wide.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = wide[i];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600, and the low unit is consumed.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            out += '?';
            continue;
        }
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

namespace {

template <typename C>
std::basic_string<C> trimRightT(std::basic_string_view<C> text, std::basic_string_view<C> chars)
{
    size_t end = text.size();
    // Strips any trailing character found in chars, in any order; characters at the start are
    // kept.
    while (end > 0 && chars.find(text[end - 1]) != std::basic_string_view<C>::npos)
        --end;
    return std::basic_string<C>(text.substr(0, end));
}

template <typename C>
std::vector<std::basic_string<C>> splitT(std::basic_string_view<C> text,
                                         std::basic_string_view<C> seps, bool keepEmpty)
{
    std::vector<std::basic_string<C>> tokens;
    size_t start = 0;
    // i runs up to text.size() inclusive so the last token is emitted. With keepEmpty, "a,,b"
    // split at "," gives "a", "", "b", and without it "a", "b"; an empty text gives one empty
    // token or none.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && seps.find(text[i]) == std::basic_string_view<C>::npos)
            continue;
        if (keepEmpty || i > start)
            tokens.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return tokens;
}

template <typename C>
std::basic_string<C> joinT(const std::vector<std::basic_string<C>>& items,
                           std::basic_string_view<C> sep)
{
    std::basic_string<C> out;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes only between items; an empty list gives an empty string.
        if (i)
            out += sep;
        out += items[i];
    }
    return out;
}

}  // namespace

std::string trimRight(std::string_view text, std::string_view characters)
{
    return trimRightT(text, characters);
}
std::u16string trimRight(std::u16string_view text, std::u16string_view characters)
{
    return trimRightT(text, characters);
}
std::vector<std::string> split(std::string_view text, std::string_view separators, bool keepEmpty)
{
    return splitT(text, separators, keepEmpty);
}
std::vector<std::u16string> split(std::u16string_view text, std::u16string_view separators,
                                  bool keepEmpty)
{
    return splitT(text, separators, keepEmpty);
}
std::string join(const std::vector<std::string>& items, std::string_view separator)
{
    return joinT(items, separator);
}
std::u16string join(const std::vector<std::u16string>& items, std::u16string_view separator)
{
    return joinT(items, separator);
}

}  // namespace zarn

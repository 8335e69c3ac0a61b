// The cache's UTF-8 lines decode back to the 16-bit text they were written
// from; malformed bytes give '?' and never read past the line.
#include <gtest/gtest.h>

#include <string>

#include "magma/cache/CacheLines.h"

namespace {

TEST(CacheLines, Utf8DecodesWrittenTextsAndMarksMalformedBytes)
{
    struct Case {
        std::string bytes;
        std::u16string text;
        bool written;  // bytes the writer makes from the text
    };
    const Case cases[] = {
        {"", u"", true},
        {"plain,1,2", u"plain,1,2", true},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", true},
        {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF", true},
        {"a\xF0\x9F\x98\x80z", u"a?z", false},      // 4-byte sequence
        {"\xF8\x88\x80\x80\x80!", u"?!", false},    // 5-byte sequence
        {"\x80x", u"?x", false},                    // continuation byte alone
        {"x\xE2\x82", u"x\u2080", false},           // cut at the end: missing bits are 0
        {"\xC3", u"\u00C0", false},                // cut after its first byte
    };
    std::u16string out = u"left over";
    for (const Case& c : cases) {
        magma::cache_lines::decodeUtf8(c.bytes, out);
        EXPECT_EQ(out, c.text) << c.bytes;
        if (c.written) {
            std::string back;
            magma::cache_lines::appendUtf8(back, c.text);
            EXPECT_EQ(back, c.bytes);
        }
    }
}

}  // namespace

/*
 * Checks conversion between UTF-8 and UTF-16 strings, how invalid input is replaced, and the
 * split, join and trimRight helpers.
 */
#include <gtest/gtest.h>

#include "zarn/text.h"

using namespace zarn;

TEST(Text, WideAndNarrowRoundTrip)
{
    const std::string samples[] = {"", "plain", "Müller straße", "日本語", "emoji \xF0\x9F\x98\x80 end"};
    for (const auto& s : samples)
        EXPECT_EQ(toNarrow(toWide(s)), s);
    EXPECT_EQ(toWide("\xF0\x9F\x98\x80").size(), 2u);  // surrogate pair
    EXPECT_EQ(toWide("é"), u"é");
}

TEST(Text, InvalidSequencesBecomeQuestionMarks)
{
    struct Case {
        std::string in;
        std::u16string out;
    };
    // Each byte that cannot be part of a valid sequence becomes its own '?', so the two-byte
    // overlong form gives two and the encoded surrogate three. After a bad continuation only the
    // lead byte is replaced, and the next byte is read again.
    const Case cases[] = {
        {"a\xFF" "b", u"a?b"},          // byte that cannot start a sequence
        {"a\xC3", u"a?"},               // truncated at end
        {"\xC3(x", u"?(x"},             // bad continuation
        {"\xC0\xAF", u"??"},            // overlong
        {"\xED\xA0\x80", u"???"},       // encoded surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(toWide(c.in), c.out) << c.in;
    EXPECT_EQ(toNarrow(std::u16string(1, char16_t(0xD800))), "?");  // lone surrogate
}

TEST(Text, SplitJoinTrim)
{
    using V = std::vector<std::string>;
    // The third argument keeps empty pieces. Delimiters form a set of single characters, and empty
    // input gives one empty piece only when empties are kept.
    EXPECT_EQ(split("a,,b", ",", true), (V{"a", "", "b"}));
    EXPECT_EQ(split("a,,b", ",", false), (V{"a", "b"}));
    EXPECT_EQ(split(",a;b,", ",;", false), (V{"a", "b"}));
    EXPECT_EQ(split(",a;b,", ",;", true), (V{"", "a", "b", ""}));
    EXPECT_EQ(split("", ",", false), V{});
    EXPECT_EQ(split("", ",", true), V{""});
    EXPECT_EQ(split(u"x y", u" ", false), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_EQ(join(V{"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(join(V{}, ", "), "");
    EXPECT_EQ(trimRight(" a b \t ", " \t"), " a b");
    EXPECT_EQ(trimRight(u"xyy", u"y"), u"x");
}

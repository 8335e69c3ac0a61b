// Drawer props: defaults, props texts, property codes, the string pool.
#include <gtest/gtest.h>

#include "styles/DrawerProps.h"
#include "styles/StyleStrings.h"

using namespace styles;

namespace {

// Builds a fresh record and fills it with one drawer's defaults, so every check starts from its
// own value rather than a shared one.
DrawerProps defaults(int32_t drawer)
{
    DrawerProps props;
    props.setDefaults(drawer);
    return props;
}

// Parses one props text for the given drawer into a fresh record.
DrawerProps parsed(int32_t drawer, std::u16string_view text)
{
    DrawerProps props;
    props.setText(drawer, text);
    return props;
}

}  // namespace

// Each drawer's default record, printed back, must give its default props text; the effect and
// style drawers print empty texts. The three slot checks read values directly from the slots
// rather than through the printed text.
TEST(DrawerPropsText, DefaultsOfEveryDrawer)
{
    struct Case {
        int32_t drawer;
        std::u16string text;
    };
    const Case cases[] = {
        {DrawerText, u"Tahoma|Regular|12|10|0|0|FFFFFF|000000|000000|no|no|center|middle|none|50|0|0"},
        {DrawerIcon, u"34|17|50|select_image"},
        {DrawerLine, u"1|1|50|round|round|FFFFFF|000000|808080|solid"},
        {DrawerArea, u"FFFFFF|000000|808080|solid"},
        {DrawerMark, u"100|50|50"},
        {DrawerEffect, u""},
        {DrawerStyle, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaults(c.drawer).text(c.drawer), c.text) << c.drawer;
    EXPECT_EQ(defaults(DrawerText).slot[SlotEffect], 0x1A000000);
    EXPECT_EQ(defaults(DrawerIcon).slot[SlotFill], -1);
    EXPECT_EQ(defaults(DrawerMark).slot[SlotReserved], -1);
}

// Every text parsed and printed again must come back unchanged. This covers names with spaces,
// upper-case hex colours, yes/no flags, alignment, join and end names, negative numbers and a path
// with backslashes.
TEST(DrawerPropsText, ParseAndPrintRoundTrip)
{
    struct Case {
        int32_t drawer;
        std::u16string text;
    };
    const Case cases[] = {
        {DrawerText, u"Quill Narrow|Bold Italic|14|8|3|2|FF0000|00FF00|0000FF|yes|no|right|bottom|box|40|-1|2"},
        {DrawerText, u"Tahoma|Regular|9|9|0|0|ABCDEF|123456|FEDCBA|no|yes|left|top|bubble3D|0|0|0"},
        {DrawerIcon, u"20|10|75|C:\\icons\\pub.png"},
        {DrawerLine, u"3|2|60|miter|trapezium|FF8000|101010|202020|dash"},
        {DrawerLine, u"1|1|50|bevel|flat|FFFFFF|000000|808080|solid"},
        {DrawerArea, u"00FF00|0000FF|FF0000|cross"},
        {DrawerMark, u"80|40|25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.drawer, c.text).text(c.drawer), c.text);
}

// The effect word is assembled from separate text items. Here 3 and 2 fill the two low bytes as 3
// | 2<<8, the two yes flags add 0x10000 and 0x20000, and right, bottom and outline add the three
// top fields.
TEST(DrawerPropsText, EffectWordIsRebuiltFromItsItems)
{
    DrawerProps props =
        parsed(DrawerText, u"Quill|Bold|14|8|3|2|FF0000|00FF00|0000FF|yes|yes|right|bottom|outline|40|1|2");
    EXPECT_EQ(static_cast<uint32_t>(props.slot[SlotEffect]),
              3u | (2u << 8) | 0x10000u | 0x20000u | 0x3000000u | 0xC000000u | 0x30000000u);
    // The effect property prints the word in decimal: 3 + 512 + 65536 + 131072 + 0x3000000 +
    // 0xC000000 + 0x30000000 = 1057161731.
    EXPECT_EQ(props.property(PropTextEffect), u"1057161731");
    EXPECT_EQ(props.string(SlotString), u"Quill");
    EXPECT_EQ(props.string(SlotFontStyle), u"Bold");
    EXPECT_EQ(props.slot[SlotFill], 0xFF0000);
    EXPECT_EQ(props.slot[SlotDifferenceY], 2);
}

TEST(DrawerPropsText, ShortAndDamagedTexts)
{
    // Missing items read as empty texts: numbers 0, colours unset, names the
    // tuple's default, strings "".
    DrawerProps line = parsed(DrawerLine, u"5");
    EXPECT_EQ(line.slot[SlotInit], 5);
    EXPECT_EQ(line.slot[SlotMin], 0);
    EXPECT_EQ(line.slot[SlotDifferenceX], 0);
    EXPECT_EQ(line.slot[SlotFill], colourUnset);
    EXPECT_EQ(line.string(SlotString), u"");
    // Printing the short line shows how missing items come back: numbers as 0, join and end as
    // round, unset colours as 000000 and the pattern as an empty last item.
    EXPECT_EQ(line.text(DrawerLine), u"5|0|0|round|round|000000|000000|000000|");

    DrawerProps empty = parsed(DrawerText, u"");
    EXPECT_EQ(empty.slot[SlotInit], 0);
    EXPECT_EQ(empty.slot[SlotColour], colourUnset);

    // A colour that is not six hexadecimal digits stays unset; a number
    // without digits is 0; an unknown join name gives round.
    DrawerProps bad = parsed(DrawerLine, u"x|-3|50|zigzag|square|FFF|GGGGGG|1234567|solid||extra");
    EXPECT_EQ(bad.slot[SlotInit], 0);
    EXPECT_EQ(bad.slot[SlotMin], -3);
    // For this line text the unknown join "zigzag" leaves 0 in SlotDifferenceX, and "square"
    // leaves 1 in SlotDifferenceY.
    EXPECT_EQ(bad.slot[SlotDifferenceX], 0);
    EXPECT_EQ(bad.slot[SlotDifferenceY], 1);
    // "FFF" is too short, "GGGGGG" is not hexadecimal and "1234567" is too long, so all three
    // colours stay unset.
    EXPECT_EQ(bad.slot[SlotFill], colourUnset);
    EXPECT_EQ(bad.slot[SlotFrame], colourUnset);
    EXPECT_EQ(bad.slot[SlotColour], colourUnset);

    // Parsing starts from a cleared record, not from the previous values.
    DrawerProps area = defaults(DrawerArea);
    area.setText(DrawerArea, u"|||");
    EXPECT_EQ(area.slot[SlotFill], colourUnset);
}

// Several codes read the same slot: all three fill codes give FF8000, both frame codes give
// 101010, and pattern and pixmap both give dash. PropSlot0 and PropSlot1 repeat the two widths.
// Reserved codes and the unknown codes 0 and 33 give empty text. The text effect 352321536 is
// 0x15000000, because left, top and none each add 1 to their field and the zeros add nothing.
TEST(DrawerPropsCodes, ValuesByCode)
{
    DrawerProps text = parsed(DrawerText, u"Morrows|Italic|14|8|0|0|112233|445566|778899|no|no|left|top|none|30|4|5");
    DrawerProps line = parsed(DrawerLine, u"3|2|60|miter|trapezium|FF8000|101010|202020|dash");
    struct Case {
        const DrawerProps* props;
        int32_t code;
        std::u16string value;
    };
    const Case cases[] = {
        {&line, PropLineWidthInit, u"3"},   {&line, PropLineWidthMin, u"2"},
        {&line, PropLineReserved, u""},     {&line, PropShrink, u"60"},
        {&line, PropLineJoin, u"miter"},    {&line, PropLineEnd, u"trapezium"},
        {&line, PropSlot0, u"3"},           {&line, PropSlot1, u"2"},
        {&line, PropColourFillAlt, u"FF8000"}, {&line, PropColourFill, u"FF8000"},
        {&line, PropColourFillMark, u"FF8000"}, {&line, PropColourFrame, u"101010"},
        {&line, PropColourFrameMark, u"101010"}, {&line, PropColourStyle, u"202020"},
        {&line, PropPattern, u"dash"},      {&line, PropPixmap, u"dash"},
        {&text, PropTextHeightInit, u"14"}, {&text, PropTextHeightMin, u"8"},
        {&text, PropTextReserved, u""},     {&text, PropTextDifferenceX, u"4"},
        {&text, PropTextDifferenceY, u"5"}, {&text, PropTextEffect, u"352321536"},
        {&text, PropColourText, u"778899"}, {&text, PropFontFace, u"Morrows"},
        {&text, PropFontStyle, u"Italic"},  {&text, PropDistinctName, u""},
        {&text, 0, u""},                    {&text, 33, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.props->property(c.code), c.value) << c.code;
}

// Setting a value by code returns true for every known settable code, even when the value is
// rejected. Lower-case hex is accepted and prints upper-case, while "12345" leaves the frame at
// 000000. PropDistinctName and code 0 return false. 620756992 is 0x25000000.
TEST(DrawerPropsCodes, SettingByCode)
{
    DrawerProps props = defaults(DrawerLine);
    EXPECT_TRUE(props.setProperty(PropLineWidthInit, u"7"));
    EXPECT_TRUE(props.setProperty(PropLineJoin, u"bevel"));
    EXPECT_TRUE(props.setProperty(PropLineEnd, u"flat"));
    EXPECT_TRUE(props.setProperty(PropColourFill, u"00ff7f"));
    EXPECT_TRUE(props.setProperty(PropColourFrame, u"12345"));  // not six digits: kept
    EXPECT_TRUE(props.setProperty(PropPattern, u"dot"));
    EXPECT_TRUE(props.setProperty(PropTextEffect, u"620756992"));
    EXPECT_TRUE(props.setProperty(PropLineReserved, u"9"));
    EXPECT_FALSE(props.setProperty(PropDistinctName, u"x"));
    EXPECT_FALSE(props.setProperty(0, u"x"));
    EXPECT_EQ(props.text(DrawerLine), u"7|1|50|bevel|flat|00FF7F|000000|808080|dot");
    EXPECT_EQ(props.slot[SlotEffect], 0x25000000);
    EXPECT_EQ(props.slot[SlotReserved], 9);
    // The effect text is read as unsigned, so 4026531840 lands in the signed slot as the bit
    // pattern 0xF0000000.
    EXPECT_TRUE(props.setProperty(PropTextEffect, u"4026531840"));  // above INT32_MAX, unsigned
    EXPECT_EQ(static_cast<uint32_t>(props.slot[SlotEffect]), 0xF0000000u);
}

// Equal strings get one number, and size counts distinct strings only. Numbers outside the pool,
// such as -1 or 99, read as empty text. styleStrings() returns one shared pool across calls.
TEST(StyleStringsPool, EqualStringsShareOneNumber)
{
    StringPool pool;
    int32_t a = pool.add(u"Tahoma");
    int32_t b = pool.add(u"Quill");
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.add(u"Tahoma"), a);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.text(b), u"Quill");
    EXPECT_EQ(pool.text(-1), u"");
    EXPECT_EQ(pool.text(99), u"");
    EXPECT_EQ(styleStrings().add(u"solid"), styleStrings().add(u"solid"));
}

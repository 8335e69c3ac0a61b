// QexParser: styles from the drawers, columns, entities with shape and
// atset, the style copy per record, and documents that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "../csv/TempFiles.h"
#include "meatparser/QexParser.h"
#include "styles/ImportStyle.h"
#include "zarn/text.h"

namespace {

using meatparser_private::QexParser;

std::u16string fixture(const std::string& name)
{
    return zarn::toWide(std::string(TOBRIN_FIXTURES) + "/" + name);
}

TEST(QexParser, DrawersBecomeStylesAndEntitiesRecords)
{
    QexParser parser;
    // The fixture drawers.xml must hold seven entities, three attribute columns and the drawers
    // whose styles are checked below.
    ASSERT_TRUE(parser.open(fixture("drawers.xml"))) << parser.lastError();
    EXPECT_EQ(parser.count(), 7);
    EXPECT_EQ(parser.property(meatparser::PropertyKinds), "icon|line|area|text");
    ASSERT_EQ(parser.columns().size(), 3u);
    EXPECT_EQ(parser.columns()[0].nameText(), u"title");
    // The expected third name has 31 characters.
    EXPECT_EQ(parser.columns()[2].nameText(), u"a column name longer than thirt");

    // Icon, line and area drawers define styles, numbered in order; text,
    // mark, effect and overall drawers define none.
    const styles::StyleList& list = parser.styleList();
    // The list holds five entries, but only indexes 1 to 4 are checked. Labels and Pin, which come
    // from drawers that define no style, resolve to the default style.
    ASSERT_EQ(list.count(), 5u);
    struct Expected {
        const char16_t* name;
        int32_t meaning;
        int32_t drawer;
        const char16_t* props;
    } expected[] = {
        {u"Bakery", styles::MeaningIcon, 2, u"20|10|40|bakery.png"},
        {u"Well", styles::MeaningIcon, 2, u"16|8|50|well.png"},
        {u"Trail", styles::MeaningLine, 3, u"3|2|60|miter|trapezium|FF8000|101010|202020|dash"},
        {u"Meadow", styles::MeaningArea, 4, u"00FF00|008000|004000|solid"},
    };
    for (size_t i = 0; i < 4; ++i) {
        const styles::ImportStyle* style = list.at(i + 1);
        EXPECT_EQ(style->distinctName(), expected[i].name);
        EXPECT_EQ(style->meaning(), expected[i].meaning);
        EXPECT_EQ(style->modelIndex(), i + 1);
        // propsText gives the drawer's properties joined with '|'.
        EXPECT_EQ(style->propsText(expected[i].drawer), expected[i].props);
    }
    EXPECT_EQ(list.findStyle(u"Labels"), list.defaultStyle());
    EXPECT_EQ(list.findStyle(u"Pin"), list.defaultStyle());

    struct Record {
        std::u16string style;
        int32_t meaning;
        meatparser::MeatPart points;
        std::vector<std::u16string> values;
    } records[] = {
        {u"Bakery", 1, {{36000000, 162000000}}, {u"Corner bakery", u"shop", u"open"}},
        {u"Trail", 2, {{1, 2}, {3, 4}, {5, 6}}, {u"Ridge trail", u"", u""}},
        {u"Meadow", 4, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {u"", u"meadow", u""}},
        {u"Well", 1, {{-5, -6}}, {u"", u"", u""}},           // no "#": empty values
        {u"Nowhere", 1, {{7, 8}}, {u"a", u"b", u"c"}},       // unknown style: own meaning
        {u"Labels", 16, {{9, 10}}, {u"", u"", u""}},         // text drawer: own meaning
        {u"Bakery", 1, {}, {u"x", u"y", u"z"}},              // a shape without a comma
    };
    for (size_t i = 0; i < std::size(records); ++i) {
        SCOPED_TRACE(i);
        // next() returns true for every record except the last one, which is still delivered.
        EXPECT_EQ(parser.next(), i + 1 < std::size(records));
        ASSERT_NE(parser.style(), nullptr);
        EXPECT_EQ(parser.style()->distinctName(), records[i].style);
        EXPECT_EQ(parser.style()->meaning(), records[i].meaning);
        // Every record's style copy reports model index 1, whatever its position in the list.
        EXPECT_EQ(parser.style()->modelIndex(), 1);
        ASSERT_EQ(parser.parts().size(), 1u);
        EXPECT_EQ(parser.parts()[0], records[i].points);
        EXPECT_EQ(parser.values(), records[i].values);
    }
    // Each record's style is its own copy.
    EXPECT_NE(parser.style(), list.at(1));
    EXPECT_EQ(parser.style()->propsText(2), u"20|10|40|bakery.png");
    EXPECT_FALSE(parser.next());
    EXPECT_TRUE(parser.rewind());
    parser.next();
    EXPECT_EQ(parser.values()[0], u"Corner bakery");
}

// An atset without '#' fills the single column. Even with one column, "a#b" still gives two
// values, and an empty atset gives one empty value.
TEST(QexParser, OneColumnAtsetWithoutHashIsItsValue)
{
    TempFolder folder;
    std::string text =
        "<style><all_attributes><attribute>name</attribute></all_attributes><all_data>"
        "<entity meaning=\"icon\" style=\"\"><shape>1,2</shape><atset>Only value</atset></entity>"
        "<entity meaning=\"icon\"><shape>1,2</shape><atset>a#b</atset></entity>"
        "<entity meaning=\"line\" style=\"x\"><shape>1,2,3,4</shape><atset></atset></entity>"
        "</all_data></style>";
    QexParser parser;
    ASSERT_TRUE(parser.open(folder.write("one.xml", text))) << parser.lastError();
    parser.next();
    EXPECT_EQ(parser.values(), std::vector<std::u16string>{u"Only value"});
    // The style attribute is empty or missing here, so the meaning comes from the entity's own
    // meaning attribute.
    EXPECT_EQ(parser.style()->meaning(), 1);
    parser.next();
    EXPECT_EQ(parser.values(), (std::vector<std::u16string>{u"a", u"b"}));
    parser.next();
    EXPECT_EQ(parser.values(), std::vector<std::u16string>{u""});
    EXPECT_EQ(parser.style()->meaning(), 2);
}

// parseShape reads x,y pairs and drops a trailing odd number, as "1,2,3" shows. It accepts spaces
// and the full int32 range, and returns false only for a number out of that range. Empty or
// non-numeric text still returns true.
TEST(QexParser, ShapesOfNumbersTooLargeAreRefused)
{
    struct Case {
        const char16_t* text;
        meatparser::MeatPart points;
        bool fits;
    } cases[] = {
        {u"1,2,3", {{1, 2}}, true},
        {u" 1 , 2 ,3,4", {{1, 2}, {3, 4}}, true},
        {u"-2147483648,2147483647", {{INT32_MIN, INT32_MAX}}, true},
        {u"2147483648,1", {}, false},
        {u"1,99999999999999999999999", {}, false},
        {u"", {}, true},
        {u"a,b", {}, true},
    };
    for (const Case& c : cases) {
        meatparser::MeatPart points;
        bool fits = meatparser_private::parseShape(c.text, points);
        EXPECT_EQ(fits, c.fits) << zarn::toNarrow(c.text);
        if (fits) {
            EXPECT_EQ(points, c.points) << zarn::toNarrow(c.text);
        }
    }
}

TEST(QexParser, DocumentsThatCannotBeReadFailWithAReason)
{
    TempFolder folder;
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"not XML", "<style><all_data>", "Can't read the editable XML file"},
        {"no entities", "<style><all_drawers/></style>", "The editable XML file"},
        {"external entity", "<!DOCTYPE style [<!ENTITY x SYSTEM \"/etc/passwd\">]><style>&x;</style>",
         "The editable XML file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QexParser parser;
        std::u16string path = folder.write("bad.xml", c.text);
        EXPECT_FALSE(parser.open(path));
        EXPECT_EQ(parser.lastError().rfind(c.error + " '" + zarn::toNarrow(path) + "'", 0), 0u)
            << parser.lastError();
        EXPECT_EQ(parser.count(), -1);
    }
    QexParser parser;
    EXPECT_FALSE(parser.open(folder.path("missing.xml")));
    // For a missing file, only the phrase "cannot be read" is checked.
    EXPECT_NE(parser.lastError().find("cannot be read"), std::string::npos);
}

}  // namespace

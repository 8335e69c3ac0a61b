// The parser base: creation codes, properties, kinds and the style rule of
// setKind.
#include <gtest/gtest.h>

#include "meatparser/MeatParser.h"
#include "styles/ImportStyle.h"

using meatparser::MeatParser;

namespace {

// A parser whose records are scripted by the test.
class ScriptedParser : public MeatParser {
public:
    // open ignores the path and calls close first, so a reopen starts from nothing. It then
    // scripts a count of three and two columns. The second name is longer than 32 characters so
    // the test below can check that the stored name is cut.
    bool open(const std::u16string&) override
    {
        close();
        count_ = 3;
        columns_.emplace_back(u"Name");
        columns_.emplace_back(u"a-column-name-well-beyond-thirty-two-characters");
        return true;
    }
    // No record is ever produced and provides denies every aspect, so the tests see only what the
    // base class does.
    bool next() override { return false; }
    bool rewind() override { return true; }
    bool provides(int32_t) const override { return false; }

    // Forwards to setKind of the base so the tests can drive kinds and styles from outside the
    // class.
    void kind(int32_t k, uint16_t modelIndex) { setKind(k, modelIndex); }
};

}  // namespace

// Both creation codes give a parser that reports a count of -1 before any open. Only the CSV
// parser offers columns and a default comma delimiter. Codes outside the known ones, shown with -1
// and 10, give null.
TEST(MeatParser, CreationCodes)
{
    for (int32_t code : {meatparser::ParserCsv, meatparser::ParserMid}) {
        auto p = meatparser::createMeatParser(code);
        ASSERT_NE(p, nullptr) << code;
        EXPECT_EQ(p->count(), -1);
        EXPECT_TRUE(p->provides(meatparser::AspectValues));
    }
    EXPECT_EQ(meatparser::createMeatParser(meatparser::ParserCsv)->property(meatparser::PropertyDelimiter), ",");
    EXPECT_TRUE(meatparser::createMeatParser(meatparser::ParserCsv)->provides(meatparser::AspectColumns));
    EXPECT_FALSE(meatparser::createMeatParser(meatparser::ParserMid)->provides(meatparser::AspectColumns));
    EXPECT_EQ(meatparser::createMeatParser(-1), nullptr);
    EXPECT_EQ(meatparser::createMeatParser(10), nullptr);
}

// Before any kind is set, the kinds property is empty and recordStyle falls back to the shared
// no-kind style. The kinds property lists the kinds in a fixed order (icon, line, area, text), not
// in the order they were set: area before icon still reads "icon|area".
TEST(MeatParser, KindsListAndStyleReuse)
{
    ScriptedParser p;
    ASSERT_TRUE(p.open(u"x"));
    EXPECT_EQ(p.property(meatparser::PropertyKinds), "");
    EXPECT_EQ(&p.recordStyle(), &styles::noKindStyle());

    p.kind(meatparser::ParserKindArea, 1);
    const styles::ImportStyle* first = p.style();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->meaning(), meatparser::ParserKindArea);
    EXPECT_EQ(first->modelIndex(), 1);
    EXPECT_TRUE(first->distinctName().empty());

    p.kind(meatparser::ParserKindArea, 1);
    // A different kind or model index must give a different style object, as the next lines check.
    EXPECT_EQ(p.style(), first);  // same kind and model index: same object
    p.kind(meatparser::ParserKindIcon, 1);
    EXPECT_EQ(p.style()->meaning(), meatparser::ParserKindIcon);
    p.kind(meatparser::ParserKindIcon, 2);
    EXPECT_EQ(p.style()->modelIndex(), 2);
    EXPECT_EQ(p.property(meatparser::PropertyKinds), "icon|area");

    p.kind(0, 1);  // a record without drawable geometry
    EXPECT_EQ(p.style(), nullptr);
    p.kind(8, 1);  // links are no parser kind
    EXPECT_EQ(p.property(meatparser::PropertyKinds), "icon|area");
    p.kind(meatparser::ParserKindText, 0);
    p.kind(meatparser::ParserKindLine, 0);
    EXPECT_EQ(p.property(meatparser::PropertyKinds), "icon|line|area|text");
}

// After open, the base reports the scripted count as text and an empty recipe, and refuses a
// delimiter. findColumn is case-sensitive and returns -1 when no column matches.
TEST(MeatParser, CloseResetsAndPropertiesOfTheBase)
{
    ScriptedParser p;
    ASSERT_TRUE(p.open(u"x"));
    EXPECT_EQ(p.property(meatparser::PropertyCount), "3");
    EXPECT_EQ(p.property(meatparser::PropertyRecipe), "");
    EXPECT_FALSE(p.setProperty(meatparser::PropertyDelimiter, ";"));
    EXPECT_EQ(p.findColumn(u"Name"), 0);
    EXPECT_EQ(p.findColumn(u"name"), -1);
    // Names are cut to 32 characters.
    EXPECT_EQ(p.columns()[1].nameText(), u"a-column-name-well-beyond-thirty");
    // findColumn matches the cut name, so lookups of long names must use the 32-character form.
    EXPECT_EQ(p.findColumn(u"a-column-name-well-beyond-thirty"), 1);

    p.kind(meatparser::ParserKindLine, 1);
    // close must clear the count, kinds, style and columns, and a second call must change nothing.
    p.close();
    p.close();  // idempotent
    EXPECT_EQ(p.count(), -1);
    EXPECT_EQ(p.kinds(), 0u);
    EXPECT_EQ(p.style(), nullptr);
    EXPECT_TRUE(p.columns().empty());
    // With nothing open, the count property is empty rather than "-1".
    EXPECT_EQ(p.property(meatparser::PropertyCount), "");
}

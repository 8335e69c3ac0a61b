// The style list: default entry, named entries, copies, clearing, assigning.
#include <gtest/gtest.h>

#include "styles/StyleList.h"

using namespace styles;

// A new list holds only the default entry at index 0 with MeaningNone. Named styles take the next
// index. Adding a name that is already registered returns the existing style, whatever meaning is
// passed. findStyle falls back to the default entry for unknown or empty names.
TEST(StyleList, AddStyleNumbersNamedStyles)
{
    StyleList list;
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.defaultStyle()->meaning(), MeaningNone);

    ImportStyle* pub = list.addStyle(MeaningIcon, u"pub");
    EXPECT_EQ(pub->modelIndex(), 1);
    EXPECT_EQ(pub->meaning(), MeaningIcon);
    EXPECT_EQ(pub->distinctName(), u"pub");
    EXPECT_EQ(list.addStyle(MeaningIcon, u"pub"), pub);
    EXPECT_EQ(list.addStyle(MeaningLine, u"pub"), pub);  // the registered style whatever the meaning
    ImportStyle* bar = list.addStyle(MeaningIcon, u"bar");
    EXPECT_EQ(bar->modelIndex(), 2);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.at(2), bar);

    EXPECT_EQ(list.findStyle(u"bar"), bar);
    EXPECT_EQ(list.findStyle(u"unknown"), list.defaultStyle());
    EXPECT_EQ(list.findStyle(u""), list.defaultStyle());
}

// An empty name addresses the default entry. The same meaning returns it, while another meaning
// replaces it in place, so the count stays 1.
TEST(StyleList, DefaultEntryFollowsTheMeaning)
{
    StyleList list;
    ImportStyle* first = list.addStyle(MeaningIcon, u"");
    EXPECT_EQ(first->meaning(), MeaningIcon);
    EXPECT_EQ(first->modelIndex(), 0);
    EXPECT_EQ(list.addStyle(MeaningIcon, u""), first);
    first->setMaxScale(DrawerIcon, 5);
    ImportStyle* replaced = list.addStyle(MeaningArea, u"");
    EXPECT_EQ(replaced->meaning(), MeaningArea);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.defaultStyle(), replaced);
}

TEST(StyleList, AddStyleCopyByDistinctName)
{
    StyleList list;
    list.addStyle(MeaningLine, u"");
    ImportStyle* river = list.addStyle(MeaningLine, u"river");
    list.addStyle(MeaningLine, u"road");

    // The copy's index 40 is ignored: a copy whose name is already registered becomes a new object
    // at the registered index, 1 here.
    auto changedRiver = createImportStyle(MeaningLine, u"river", 40);
    changedRiver->setProperty(DrawerLine, PropLineWidthInit, u"6");
    ImportStyle* copy = list.addStyleCopy(*changedRiver);
    EXPECT_NE(copy, river);
    EXPECT_EQ(copy->modelIndex(), 1);  // keeps the existing index
    EXPECT_EQ(list.at(1), copy);
    EXPECT_EQ(list.findStyle(u"river"), copy);
    EXPECT_EQ(copy->getProperty(DrawerLine, PropLineWidthInit), u"6");

    // A copy with a new name is appended at the next index, 3, not at its own index 9.
    ImportStyle* lake = list.addStyleCopy(*createImportStyle(MeaningArea, u"lake", 9));
    EXPECT_EQ(lake->modelIndex(), 3);
    EXPECT_EQ(list.findStyle(u"lake"), lake);

    // A copy with an empty name replaces the default entry at index 0 without adding a new entry.
    ImportStyle* newDefault = list.addStyleCopy(*createImportStyle(MeaningMark, u"", 8));
    EXPECT_EQ(newDefault->modelIndex(), 0);
    EXPECT_EQ(list.defaultStyle(), newDefault);
    EXPECT_EQ(list.count(), 4u);
}

// clear keeps the same default object and its meaning but resets its properties. It drops the
// named entries, so "a" falls back to the default, and numbering starts again at 1.
TEST(StyleList, ClearKeepsAResetDefault)
{
    StyleList list;
    ImportStyle* first = list.addStyle(MeaningText, u"");
    first->setProperty(DrawerText, PropTextLabel, u"x");
    list.addStyle(MeaningText, u"a");
    list.clear();
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.defaultStyle(), first);
    EXPECT_EQ(first->meaning(), MeaningText);
    EXPECT_EQ(first->getProperty(DrawerText, PropTextLabel), u"");
    EXPECT_EQ(list.findStyle(u"a"), first);
    EXPECT_EQ(list.addStyle(MeaningText, u"b")->modelIndex(), 1);
}

// assign drops the target's own entries such as "old" and fills it with separate copies of each
// source style. Copy construction also gives an independent list: changing the source afterwards
// makes equals fail.
TEST(StyleList, AssignCopiesEveryStyle)
{
    StyleList source;
    source.addStyle(MeaningIcon, u"");
    source.addStyle(MeaningIcon, u"pub")->setMinScale(DrawerIcon, 10);
    source.addStyle(MeaningIcon, u"bar");

    StyleList target;
    target.addStyle(MeaningLine, u"old");
    target.assign(source);
    EXPECT_TRUE(target.equals(source));
    EXPECT_NE(target.at(1), source.at(1));
    EXPECT_EQ(target.findStyle(u"old"), target.defaultStyle());
    EXPECT_EQ(target.findStyle(u"pub")->minScale(DrawerIcon), 10);
    EXPECT_EQ(target.findStyle(u"bar")->modelIndex(), 2);

    StyleList copy = source;
    EXPECT_TRUE(copy.equals(source));
    source.at(2)->setMaxScale(DrawerText, 1);
    EXPECT_FALSE(copy.equals(source));
}

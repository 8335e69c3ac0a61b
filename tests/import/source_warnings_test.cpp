/*
 * Checks SourceWarnings, which groups warnings by their reason text. Each reason keeps one entry,
 * in order of first appearance, holding a count and the number and text of its first record.
 * describe() turns an entry into one line. merge() adds another collection's counts into matching
 * reasons and appends new ones. addCount() adds many at once without a first record, note() keeps
 * a bare line, and a unit name replaces "record" in the wording.
 */
#include <gtest/gtest.h>

#include "import/SourceWarnings.h"

#include <string>
#include <vector>

namespace {

TEST(SourceWarnings, CountsPerReasonAndKeepsTheFirstRecord)
{
    import::SourceWarnings warnings;
    warnings.add("Unreadable coordinate text", 3, u"3,Cafe,abc,48.1");
    warnings.add("Coordinate column missing", 5);
    // The repeated reason only raises the count to 2; record 3 and its text stay the first.
    warnings.add("Unreadable coordinate text", 9, u"9,Bar,x,y");
    ASSERT_EQ(warnings.entries().size(), 2u);
    EXPECT_EQ(warnings.entries()[0].count, 2);
    EXPECT_EQ(warnings.entries()[0].firstRecord, 3);
    EXPECT_EQ(import::SourceWarnings::describe(warnings.entries()[0]),
              "Unreadable coordinate text: 2 records, the first is record 3: 3,Cafe,abc,48.1");
    EXPECT_EQ(import::SourceWarnings::describe(warnings.entries()[1]),
              "Coordinate column missing: 1 record, the first is record 5");
}

TEST(SourceWarnings, MergeAddsCountsAndLongTextsAreCut)
{
    import::SourceWarnings a, b;
    a.add("Deleted records skipped", 2);
    b.add("Deleted records skipped", 7);
    b.addCount("Vertices that failed to convert", 12);
    b.add("Long", 1, std::u16string(200, u'x'));
    // For the shared reason the counts add up, but a's first record, 2, is kept over b's 7.
    a.merge(b);
    ASSERT_EQ(a.entries().size(), 3u);
    EXPECT_EQ(a.entries()[0].count, 2);
    EXPECT_EQ(a.entries()[0].firstRecord, 2);
    EXPECT_EQ(import::SourceWarnings::describe(a.entries()[1]),
              "Vertices that failed to convert: 12 records");
    // A first text longer than 80 characters is cut to 80 and followed by "...".
    EXPECT_EQ(a.entries()[2].firstText, std::u16string(80, u'x') + u"...");
}

TEST(SourceWarnings, UnitsAndNotes)
{
    import::SourceWarnings warnings;
    warnings.note("The header row holds no comma but ';'");
    warnings.add("Fields read as Windows-1252", "field", 4, u"4,Caf\u00E9");
    warnings.add("Fields read as Windows-1252", "field", 9, u"9,x");
    warnings.addCount("Objects left out at 1\u00B0, 2\u00B0", 7105, "object");
    // A first record of -1 leaves the record number out, so the line reads "the first is Area 6".
    warnings.add("Objects refused", "object", -1, u"Area 6");
    warnings.add("Objects refused", "object", -1, u"Area 16");
    std::vector<std::string> lines;
    for (const auto& w : warnings.entries())
        lines.push_back(import::SourceWarnings::describe(w));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "The header row holds no comma but ';'",
                         "Fields read as Windows-1252: 2 fields, the first is record 4: 4,Caf\u00E9",
                         "Objects left out at 1\u00B0, 2\u00B0: 7105 objects",
                         "Objects refused: 2 objects, the first is Area 6",
                     }));
}

}  // namespace

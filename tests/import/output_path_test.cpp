/*
 * Checks Importer::outputPathOf: trailing separators and blanks are removed, an .mca ending in any
 * letter case is cut off, and a bare file name gets "./" in front of it.
 */
#include <gtest/gtest.h>

#include "import/Importer.h"

TEST(ImporterOutputPath, SeparatorsBlanksAndArchiveNames)
{
    struct Case {
        std::u16string given;
        std::u16string path;
    };
    const Case cases[] = {
        {u"/data/out/", u"/data/out"},
        {u"/data/out", u"/data/out"},
        {u"C:\\out\\", u"C:\\out"},
        {u"/data/out/  ", u"/data/out"},
        {u"/data/sheet.mca", u"/data/sheet"},
        {u"/data/sheet.MCA/", u"/data/sheet"},
        {u"./", u"."},
        {u"sheet.mca", u"./sheet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import::Importer::outputPathOf(c.given), c.path);
}

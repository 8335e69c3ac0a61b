/*
 * Checks the path helpers on both separator styles: splitting off a file name or extension, taking
 * a file's folder, and tidying the trailing separator of a folder.
 */
#include <gtest/gtest.h>

#include "zarn/path.h"

using namespace zarn;

TEST(Path, Pieces)
{
    EXPECT_EQ(fileName(u"C:\\a\\b.tar.gz", true), u"b.tar");
    EXPECT_EQ(fileName(u"C:\\a\\b.tar.gz", false), u"b.tar.gz");
    EXPECT_EQ(fileName(u"/x/y/z", false), u"z");
    EXPECT_EQ(fileName(u"plain", false), u"plain");
    EXPECT_EQ(fileName(std::string("a/b/c.txt"), true), "c");
    EXPECT_EQ(extension(u"C:\\a.b\\c"), u"b\\c");  // last "." of the whole path
    EXPECT_EQ(extension(u"noext"), u"");
    EXPECT_EQ(extension(std::string("x.mca")), "mca");
}

TEST(Path, Folders)
{
    EXPECT_EQ(folderOf(u"file.txt"), u"./");
    EXPECT_EQ(folderOf(u"C:/x/y.txt"), u"C:/x/");
    EXPECT_EQ(folderOf(u"C:\\x\\y.txt"), u"C:\\x\\");
    // toBackslashes is expected to turn each backslash into a forward slash.
    EXPECT_EQ(toBackslashes(u"C:\\data/imp\\"), u"C:/data/imp/");
    // Trailing blanks are trimmed first. With true, one '/' is added when no separator ends the
    // text; with false, a single trailing separator is dropped.
    EXPECT_EQ(normalizeFolder(u"C:\\out\\  ", false), u"C:\\out");
    EXPECT_EQ(normalizeFolder(u"/out", true), u"/out/");
    EXPECT_EQ(normalizeFolder(u"/out/", true), u"/out/");
    EXPECT_EQ(normalizeFolder(u"/out//", false), u"/out/");  // one separator only
    EXPECT_EQ(normalizeFolder(std::string("a "), true), "a/");
}

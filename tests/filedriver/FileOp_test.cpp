/*
 * Exercises FileOp's free functions on real files in a fresh folder. These cover archive path
 * rules for ".mca" components, UTF-8 text files with a byte order mark, and appendFile with
 * progress reported to a Runner. They also cover finding and listing files, removing paths,
 * existence, moving, sizing and copying, creating folder chains, resolving application folders,
 * and the per-run temporary folder. Results that list files are stripped of the folder prefix and
 * sorted, so the expectations do not depend on listing order.
 */
#include <algorithm>
#include <cstdlib>

#include "TestFiles.h"
#include "zarn/Runner.h"
#include "zarn/path.h"

using namespace filedriver;
using namespace filedriver_test;

namespace {

// Cuts the first prefix characters from each path and sorts the rest, so results compare
// regardless of the order they were listed in.
std::vector<std::u16string> names(const std::vector<std::u16string>& paths, size_t prefix)
{
    std::vector<std::u16string> out;
    for (const auto& p : paths)
        out.push_back(p.substr(prefix));
    std::sort(out.begin(), out.end());
    return out;
}

// Records every total passed to start and every position passed to setPosition, in call order,
// before passing them on to the base Runner.
class RecordingRunner : public zarn::Runner {
public:
    bool refresh() override { return true; }
    void start(int32_t total) override
    {
        calls.push_back(total);
        zarn::Runner::start(total);
    }
    bool setPosition(int32_t position) override
    {
        calls.push_back(position);
        return zarn::Runner::setPosition(position);
    }
    std::vector<int32_t> calls;
};

}  // namespace

TEST(ArchivePaths, Classification)
{
    struct Case {
        std::u16string path;
        bool inside;
        bool file;
        std::u16string part;
    };
    // A component ending in ".mca" or ".MCA" marks an archive, while mixed case such as ".Mca"
    // does not. With both forms present, the lower-case one gives the archive part even when it
    // comes later. A path ending at the archive itself counts as an archive file, not as a path
    // inside one.
    const std::vector<Case> cases = {
        {u"out/sheet.mca/import.ttr", true, false, u"out/sheet.mca"},
        {u"out\\sheet.MCA\\import.ttr", true, false, u"out\\sheet.MCA"},
        {u"out/sheet.mca", false, true, u"out/sheet.mca"},
        {u"out/sheet.MCA", false, true, u"out/sheet.MCA"},
        {u"out/a.MCA/b.mca/x", true, false, u"out/a.MCA/b.mca"},  // the lower-case form wins
        {u"out/a.mca/b.MCA/x", true, false, u"out/a.mca"},
        {u"out/sheet.Mca/x", false, false, u""},
        {u"plain/file.txt", false, false, u""},
        {u"", false, false, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isArchivePath(c.path), c.inside) << zarn::toNarrow(c.path);
        EXPECT_EQ(isArchiveFile(c.path), c.file) << zarn::toNarrow(c.path);
        EXPECT_EQ(archivePart(c.path), c.part) << zarn::toNarrow(c.path);
    }
}

TEST(FileOp, TextFilesWithAndWithoutByteOrderMark)
{
    std::u16string folder = freshFolder();
    const std::u16string text = u"K\u00f6ln \u20ac\r\nline 2";
    ASSERT_TRUE(writeTextFile(folder + u"bom.txt", text));
    // writeTextFile puts the UTF-8 byte order mark EF BB BF before the text.
    EXPECT_EQ(readBytes(folder + u"bom.txt"), "\xEF\xBB\xBFK\xC3\xB6ln \xE2\x82\xAC\r\nline 2");
    EXPECT_EQ(readTextFile(folder + u"bom.txt"), text);

    writeBytes(folder + u"plain.txt", "K\xC3\xB6ln");
    // Reading accepts UTF-8 with or without the mark. Files of 0 to 3 bytes, including one holding
    // only the mark, must not fail.
    EXPECT_EQ(readTextFile(folder + u"plain.txt"), u"K\u00f6ln");
    writeBytes(folder + u"onlybom.txt", "\xEF\xBB\xBF");
    EXPECT_EQ(readTextFile(folder + u"onlybom.txt"), u"");
    writeBytes(folder + u"empty.txt", "");
    EXPECT_EQ(readTextFile(folder + u"empty.txt"), u"");
    writeBytes(folder + u"short.txt", "ab");
    EXPECT_EQ(readTextFile(folder + u"short.txt"), u"ab");

    ASSERT_TRUE(writeTextFile(folder + u"empty2.txt", u""));
    // Even empty text is written with the mark.
    EXPECT_EQ(readBytes(folder + u"empty2.txt"), "\xEF\xBB\xBF");
    // Missing parent folders are not created, so the write fails.
    EXPECT_FALSE(writeTextFile(folder + u"missing/folder/x.txt", text));
}

TEST(FileOp, AppendFileCopiesTheWholeSource)
{
    std::u16string folder = freshFolder();
    std::string a = patternBytes(10, 1), b = patternBytes(9000, 2);
    writeBytes(folder + u"a.bin", a);
    writeBytes(folder + u"b.bin", b);
    RecordingRunner runner;
    {
        FileDriver target(folder + u"a.bin", OpenReadWrite);
        FileDriver source(folder + u"b.bin", OpenRead);
        source.seek(100, FromBegin);  // appendFile starts at the beginning anyway
        // The source is read from its start whatever its position, and the result, 9010, is the
        // target's new size: 10 + 9000.
        EXPECT_EQ(appendFile(target, source, &runner), 9010);
    }
    EXPECT_EQ(readBytes(folder + u"a.bin"), a + b);
    // Progress is reported as start(9000), then the bytes done after each 4096-byte step, then
    // 9000, and finally -1.
    EXPECT_EQ(runner.calls, (std::vector<int32_t>{9000, 4096, 8192, 9000, -1}));
}

TEST(FileOp, FindFilesMatchesReversedExtensions)
{
    std::u16string folder = freshFolder();
    for (const char16_t* name : {u"a.mef", u"B.MEF", u"c.Mef", u".mef", u"d.ttr", u"e.thn", u"f.mefx",
                                 u"gmef"})
        writeBytes(folder + name, "x");
    makeDirectories(folder + u"sub/deeper/");
    writeBytes(folder + u"sub/deeper/h.mef", "x");
    makeDirectories(folder + u"Windows/");
    writeBytes(folder + u"Windows/i.mef", "x");
    makeDirectories(folder + u"WINDOWS2/");
    writeBytes(folder + u"WINDOWS2/j.mef", "x");

    size_t prefix = folder.size();
    // Extensions match only when written all lower or all upper case: "c.Mef", ".mef", "f.mefx"
    // and "gmef" are left out. A folder named "Windows" is skipped but "WINDOWS2" is not, and
    // depth 2 reaches sub/deeper.
    EXPECT_EQ(names(findFiles(folder, u"mef", 2), prefix),
              (std::vector<std::u16string>{u"B.MEF", u"WINDOWS2/j.mef", u"a.mef", u"sub/deeper/h.mef"}));
    EXPECT_EQ(names(findFiles(folder, u"mef", 0), prefix),
              (std::vector<std::u16string>{u"B.MEF", u"a.mef"}));
    // Several extensions can be given as a comma-separated list.
    EXPECT_EQ(names(findFiles(folder, u"ttr,thn", 0), prefix),
              (std::vector<std::u16string>{u"d.ttr", u"e.thn"}));
    // Without a trailing separator the results still get one.
    std::u16string bare = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(names(findFiles(bare, u"ttr", 0), prefix), (std::vector<std::u16string>{u"d.ttr"}));
}

TEST(FileOp, ListFilesScopes)
{
    std::u16string folder = freshFolder();
    writeBytes(folder + u"one.txt", "1");
    writeBytes(folder + u"two.csv", "2");
    makeDirectories(folder + u"sub");
    writeBytes(folder + u"sub/three.txt", "3");
    size_t prefix = folder.size();
    // ListFolder stays in the folder and lists no subfolders. ListTree descends into subfolders,
    // and '?' matches one character.
    EXPECT_EQ(names(listFiles(folder, u"*.*", ListFolder), prefix),
              (std::vector<std::u16string>{u"one.txt", u"two.csv"}));
    EXPECT_EQ(names(listFiles(folder, u"*.txt", ListTree), prefix),
              (std::vector<std::u16string>{u"one.txt", u"sub/three.txt"}));
    EXPECT_EQ(names(listFiles(folder, u"?wo.*", ListFolderOrArchive), prefix),
              (std::vector<std::u16string>{u"two.csv"}));
    // An unknown scope or a missing folder gives an empty list, not an error.
    EXPECT_TRUE(listFiles(folder, u"*", 3).empty());
    EXPECT_TRUE(listFiles(folder + u"missing/", u"*", ListFolder).empty());
}

TEST(FileOp, RemovePathWithAndWithoutSeparator)
{
    std::u16string folder = freshFolder();
    ASSERT_TRUE(makeDirectories(folder + u"gone/"));
    writeBytes(folder + u"file", "x");
    EXPECT_TRUE(removePath(folder + u"gone/"));
    EXPECT_FALSE(exists(folder + u"gone", true));
    EXPECT_TRUE(removePath(folder + u"file"));
    EXPECT_FALSE(exists(folder + u"file", false));

    // The same name: with a separator it is a folder, without it a file.
    ASSERT_TRUE(makeDirectories(folder + u"name"));
    // Without a trailing separator, the path is taken as a file, so a folder of that name is not
    // removed.
    EXPECT_FALSE(removePath(folder + u"name"));
    EXPECT_TRUE(exists(folder + u"name", true));
    // A trailing backslash marks a folder as well as '/'.
    EXPECT_TRUE(removePath(folder + u"name\\"));
    EXPECT_FALSE(exists(folder + u"name", true));
}

TEST(FileOp, ExistsMoveSizeAndCopy)
{
    std::u16string folder = freshFolder();
    writeBytes(folder + u"a.bin", patternBytes(1234));
    EXPECT_TRUE(exists(folder + u"a.bin", false));
    // The second argument asks for a folder, so an existing file with it set gives false.
    EXPECT_FALSE(exists(folder + u"a.bin", true));
    EXPECT_TRUE(exists(folder, true));
    EXPECT_EQ(fileSize(folder + u"a.bin"), 1234u);
    // fileSize accepts a wildcard pattern, and gives 0 for a missing file.
    EXPECT_EQ(fileSize(folder + u"*.bin"), 1234u);
    EXPECT_EQ(fileSize(folder + u"none.bin"), 0u);

    EXPECT_TRUE(movePath(folder + u"a.bin", folder + u"b.bin"));
    EXPECT_FALSE(exists(folder + u"a.bin", false));
    EXPECT_FALSE(movePath(folder + u"a.bin", folder + u"c.bin"));

    // The target comes first. Missing folders on the target path are created.
    EXPECT_TRUE(copyFile(folder + u"deep/er/c.bin", folder + u"b.bin", true));
    EXPECT_EQ(readBytes(folder + u"deep/er/c.bin"), patternBytes(1234));
    // With the flag set, an existing target is refused. With it clear, the existing target is
    // overwritten.
    EXPECT_FALSE(copyFile(folder + u"deep/er/c.bin", folder + u"b.bin", true));
    writeBytes(folder + u"d.bin", "new");
    EXPECT_TRUE(copyFile(folder + u"deep/er/c.bin", folder + u"d.bin", false));
    EXPECT_EQ(readBytes(folder + u"deep/er/c.bin"), "new");
    // Copying a file onto itself with the flag set succeeds and leaves the content unchanged.
    EXPECT_TRUE(copyFile(folder + u"d.bin", folder + u"d.bin", true));
    EXPECT_EQ(readBytes(folder + u"d.bin"), "new");
}

TEST(FileOp, MakeDirectories)
{
    std::u16string folder = freshFolder();
    // The whole chain is created, with or without a trailing separator and with either separator.
    EXPECT_TRUE(makeDirectories(folder + u"x/y/z/"));
    EXPECT_TRUE(exists(folder + u"x/y/z", true));
    EXPECT_TRUE(makeDirectories(folder + u"x\\y\\w"));
    EXPECT_TRUE(exists(folder + u"x/y/w", true));
    writeBytes(folder + u"file", "x");
    // A chain through an existing file, or an empty path, fails.
    EXPECT_FALSE(makeDirectories(folder + u"file/sub"));
    EXPECT_FALSE(makeDirectories(u""));
}

TEST(FileOp, AppFolders)
{
    std::u16string folder = freshFolder();
    // Saves XDG_DATA_HOME so it can be restored afterwards and later tests see the original
    // environment.
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", zarn::toNarrow(folder + u"data").c_str(), 1);
    EXPECT_EQ(appFolder(UserDataFolder), folder + u"data/");
    // The product subfolder is checked only when the system version file is absent. The folder
    // must exist once it has been asked for.
    if (!exists(u"/etc/waykeeper/version.conf", false)) {
        std::u16string product = appFolder(UserProductFolder);
        EXPECT_EQ(product, folder + u"data/Waykeeper/x.y/");
        EXPECT_TRUE(exists(product, true));
    }
    if (saved.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", saved.c_str(), 1);

    EXPECT_EQ(appFolder(TemporaryFolder), tempFolder());
    EXPECT_TRUE(exists(appFolder(ExecutableFile), false));
    EXPECT_EQ(appFolder(FontsFolder), u"/usr/share/fonts/");
    // Kinds outside the known range give an empty path.
    EXPECT_EQ(appFolder(0), u"");
    EXPECT_EQ(appFolder(8), u"");
}

TEST(TempFolder, PrivateFolderIsMadeAndRemoved)
{
    // The folder ends in '/' and its name starts with "zarn-".
    std::u16string folder = tempFolder();
    ASSERT_EQ(folder.back(), u'/');
    EXPECT_NE(zarn::fileName(folder.substr(0, folder.size() - 1)).rfind(u"zarn-", 0), std::u16string::npos);
    EXPECT_TRUE(exists(folder, true));
    // Every call gives the same folder until removeTempFolder deletes it along with its files. The
    // next call then makes a new, different folder.
    EXPECT_EQ(tempFolder(), folder);  // one per run
    writeBytes(folder + u"work.bin", "x");
    removeTempFolder();
    EXPECT_FALSE(exists(folder, true));
    std::u16string again = tempFolder();
    EXPECT_NE(again, folder);
    EXPECT_TRUE(exists(again, true));
}

// --extract: the archive's files into a folder, byte for byte, and never
// anywhere else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filedriver/ZarnArchive.h"
#include "inspect_support.h"

using namespace inspect_test;
using testing::HasSubstr;

namespace {

std::map<std::string, std::string> folderFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = readAll(entry.path());
    return files;
}

// Replaces the UTF-16 form of one name in the archive's name table by
// another of the same length.
void renameEntry(std::string& archive, const std::string& from, const std::string& to)
{
    ASSERT_EQ(from.size(), to.size());
    std::string wideFrom, wideTo;
    for (char c : from)
        wideFrom += std::string{c, '\0'};
    for (char c : to)
        wideTo += std::string{c, '\0'};
    size_t at = archive.find(wideFrom);
    ASSERT_NE(at, std::string::npos) << from;
    archive.replace(at, wideTo.size(), wideTo);
}

}  // namespace

TEST(InspectExtract, ReproducesTheUnpackedImportByteForByte)
{
    Workspace ws;
    importPlaces(ws, "folder", false);
    auto expected = folderFiles(ws.path("folder"));
    ASSERT_TRUE(expected.count("import.mef") && expected.count("tobrin_config.dcb"));

    // The unpacked folder packed as the importer packs a folder, then unpacked.
    std::vector<std::u16string> files;
    for (const auto& [name, bytes] : expected)
        files.push_back(zarn::toWide(ws.path("folder/" + name).string()));
    filedriver::ArchiveOptions options;
    options.blockSize = 4096;
    filedriver::ZarnArchive::create(zarn::toWide(ws.path("folder.mca").string()), files, options);
    ProgramRun run = inspect(ws, "folder.mca --extract unpacked/here");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(std::to_string(expected.size()) + " files"));
    EXPECT_TRUE(folderFiles(ws.path("unpacked/here")) == expected);

    // A packed import unpacks to what the unpacked import wrote, but for the
    // relation's random instance number and the configurations' packed flag.
    importPlaces(ws, "sheet", true);
    ProgramRun packed = inspect(ws, "sheet.mca --extract sheet");
    ASSERT_EQ(packed.code, 0) << packed.out << packed.err;
    auto extracted = folderFiles(ws.path("sheet"));
    EXPECT_EQ(extracted.size(), expected.size());
    for (auto [name, bytes] : expected) {
        ASSERT_TRUE(extracted.count(name)) << name;
        std::string other = extracted[name];
        if (name == "tobrin_config.xml" || name == "tobrin_config.dcb")
            continue;
        if (name == "import.ttr") {
            ASSERT_EQ(other.size(), bytes.size());
            bytes.replace(4, 4, other.substr(4, 4));
        }
        EXPECT_TRUE(other == bytes) << name;
    }
    EXPECT_THAT(extracted["tobrin_config.xml"], HasSubstr("<packed>yes</packed>"));

    // Extracting again over the files replaces them.
    ProgramRun again = inspect(ws, "sheet.mca --extract sheet");
    EXPECT_EQ(again.code, 0) << again.err;
}

TEST(InspectExtract, NeverWritesOutsideTheFolder)
{
    Workspace ws;
    importPlaces(ws, "sheet", true);

    // A symbolic link planted under a file's name is refused, not followed.
    writeFile(ws.path("outside/target.txt"), "keep me");
    fs::create_directories(ws.path("trap"));
    fs::create_symlink(ws.path("outside/target.txt"), ws.path("trap/import.mef"));
    ProgramRun linked = inspect(ws, "sheet.mca --extract trap");
    EXPECT_EQ(linked.code, 1) << linked.out;
    EXPECT_THAT(linked.err, HasSubstr("symbolic link"));
    EXPECT_EQ(readAll(ws.path("outside/target.txt")), "keep me");

    // Names that would leave the folder: "..", paths with a separator, an
    // absolute path (made by editing the names of a sound archive).
    for (const char* name : {"zz", "aXb.txt", "Xtmp_inspect_x.txt", "aYb.txt"}) {
        writeFile(ws.path(std::string("files/") + name), "content");
    }
    std::vector<std::u16string> files;
    for (const char* name : {"zz", "aXb.txt", "Xtmp_inspect_x.txt", "aYb.txt"})
        files.push_back(zarn::toWide(ws.path(std::string("files/") + name).string()));
    filedriver::ZarnArchive::create(zarn::toWide(ws.path("names.mca").string()), files);
    const std::string names = readAll(ws.path("names.mca"));
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"zz", ".."},
        {"aXb.txt", "a/b.txt"},
        {"Xtmp_inspect_x.txt", "/tmp_inspect_x.txt"},
        {"aYb.txt", "a\\b.txt"},
    };
    for (const auto& c : cases) {
        std::string bytes = names;
        renameEntry(bytes, c.from, c.to);
        writeFile(ws.path("evil.mca"), bytes);
        fs::remove_all(ws.path("box"));
        ProgramRun run = inspect(ws, "evil.mca --extract box/inner");
        EXPECT_EQ(run.code, 1) << c.to << "\n" << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr("not a plain file name")) << c.to << "\n" << run.err;
        EXPECT_FALSE(fs::exists(ws.path("box/b.txt")));
        EXPECT_FALSE(fs::exists(ws.path("box/inner/a")));
        for (const auto& entry : fs::recursive_directory_iterator(ws.path("box")))
            EXPECT_TRUE(entry.path().parent_path() == ws.path("box/inner") || entry.path() == ws.path("box/inner"))
                << entry.path();
    }
}

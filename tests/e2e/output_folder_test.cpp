// What a run does to its output folder: it touches only the files it writes
// (the user's sources, pictures and notes beside the configuration survive a
// packed and an unpacked import), a failed write ends the import without
// losing the old files or leaving working files, and an interrupted run
// removes what it was working on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <map>

#include "console/MainConsole.h"
#include "e2e_support.h"
#include "filedriver/ZarnArchive.h"
#include "filedriver/posix/OsFiles.h"

using namespace e2e;
using testing::HasSubstr;
using testing::Not;

namespace {

const char* const userCsv = "name,lon,lat,kind\nOne,14.42,50.08,cafe\nTwo,14.43,50.09,pub\n"
                            "Three,14.44,50.07,other\n";
const char* const userNotes = "remember: the icons are drawn by hand\n";

// The folder a new user would make: the configuration, the CSV it names,
// the icon pictures its styles use (one of them already at its icon's own
// name) and a note.
Config userFolder(const Workspace& ws, bool packed)
{
    writeFile(ws.path("sheet/points.csv"), userCsv);
    writeFile(ws.path("sheet/notes.txt"), userNotes);
    ws.writePng("sheet/pin.png");
    ws.writePng("sheet/icon_1.png");
    ws.writePng("data/pub.png");
    Config c;
    c.packed = packed;
    c.source = ws.path("sheet/points.csv").string();
    c.models = {{0, "", ws.path("sheet/pin.png").string()},
                {1, "cafe", ws.path("sheet/icon_1.png").string()},
                {2, "pub", ws.path("data/pub.png").string()}};
    c.columns = {{"name", "", true, false, true, 0}, {"lon", "x", false, false, false, 1},
                 {"lat", "y", false, false, false, 2}, {"kind", "icon", false, false, false, 3}};
    writeFile(ws.path("sheet/tobrin_config.xml"), c.xml());
    return c;
}

// Names of the files directly in a folder, sorted.
std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> runOutputs = {
    "icon_0.png", "icon_1.png",    "icon_2.png",    "id.tm6",           "import.mef",
    "import.ttr", "tie_2_d2m.tth", "tie_2_m2d.tth", "tobrin_config.dcb", "tobrin_config.xml"};

struct Snapshot {
    std::map<std::string, std::string> bytes;
    void take(const Workspace& ws, std::initializer_list<const char*> files)
    {
        for (const char* f : files)
            bytes[f] = readAll(ws.path(f));
    }
    void expectUnchanged(const Workspace& ws) const
    {
        for (const auto& [file, content] : bytes) {
            ASSERT_TRUE(fs::exists(ws.path(file))) << file;
            EXPECT_EQ(readAll(ws.path(file)), content) << file;
        }
    }
};

}  // namespace

TEST(OutputFolder, PackedImportKeepsTheUsersFilesAndPacksOnlyItsOwn)
{
    Workspace ws;
    userFolder(ws, true);
    Snapshot before;
    before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_1.png",
                     "data/pub.png"});

    ProgramRun run = ws.run("sheet/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("3 icons copied.\r\n"));
    EXPECT_THAT(run.out,
                HasSubstr("\r\nWarning: Files not written by this import stay in the output folder "
                          "and are not packed: notes.txt, pin.png, points.csv\r\n"));
    before.expectUnchanged(ws);
    // The picture that sat at its icon's path is packed and stays on disk.
    EXPECT_EQ(filesIn(ws.path("sheet")),
              (std::vector<std::string>{"icon_1.png", "notes.txt", "pin.png", "points.csv"}));
    EXPECT_TRUE(ws.leftovers().empty());

    filedriver::ZarnArchive archive(zarn::toWide(ws.path("sheet.mca").string()));
    std::vector<std::string> packed;
    for (const auto& name : archive.fileNames())
        packed.push_back(zarn::toNarrow(name));
    std::sort(packed.begin(), packed.end());
    EXPECT_EQ(packed, runOutputs);
}

TEST(OutputFolder, UnpackedImportsReplaceOnlyTheirOwnIcons)
{
    Workspace ws;
    Config config = userFolder(ws, false);
    ws.writePng("sheet/user.png");
    Snapshot before;
    before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_1.png",
                     "sheet/user.png", "data/pub.png"});

    ProgramRun run = ws.run("sheet/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    before.expectUnchanged(ws);
    std::vector<std::string> expected = runOutputs;
    for (const char* user : {"notes.txt", "pin.png", "points.csv", "user.png"})
        expected.push_back(user);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(ws.path("sheet")), expected);

    // The next import names another icon for "pub": the previous import's
    // icon goes, the user's pictures stay.
    std::string xml = config.xml();
    xml.replace(xml.find("icon_2.png"), 10, "icon_9.png");
    writeFile(ws.path("sheet/tobrin_config.xml"), xml);
    run = ws.run("sheet/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    before.expectUnchanged(ws);
    EXPECT_FALSE(fs::exists(ws.path("sheet/icon_2.png")));
    EXPECT_TRUE(fs::exists(ws.path("sheet/icon_9.png")));
    EXPECT_TRUE(fs::exists(ws.path("sheet/icon_0.png")));
    EXPECT_TRUE(ws.leftovers().empty());
}

namespace {

// The file whose writes fail in a hooked run (a part of its native path).
std::string faultyFile;
// The file whose opening for writing interrupts a hooked run, and how.
std::string interruptingFile;
int interruptingSignal = SIGINT;

// The name, or the working name of a replacing write (".<name with '_' for
// '.'>.XXXXXX"), occurs in the path.
bool names(const std::string& nativePath, std::string name)
{
    if (name.empty())
        return false;
    if (nativePath.find(name) != std::string::npos)
        return true;
    std::replace(name.begin(), name.end(), '.', '_');
    return nativePath.find("/." + name + ".") != std::string::npos;
}

bool hookedWrite(const std::string& nativePath)
{
    if (names(nativePath, interruptingFile))
        ::kill(::getpid(), interruptingSignal);
    return names(nativePath, faultyFile);
}

// One run of the program's entry in a child process, with the write hook
// (and, when fileSizeLimit >= 0, a file size limit with SIGXFSZ ignored).
ProgramRun runHooked(const Workspace& ws, const std::string& config, long fileSizeLimit = -1)
{
    std::cout.flush();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        // A pipe, not a file: a file size limit must not cut the output.
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (::chdir(ws.root.c_str()) != 0)
            ::_exit(120);
        ::setenv("TMPDIR", (ws.root / "tmp").c_str(), 1);
        if (fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        filedriver::os::setWriteFaultHook(hookedWrite);
        const char* argv[] = {"TobrinConsole", config.c_str()};
        int code = tobrin::runConsole(2, argv, std::cout, std::cerr);
        std::cout.flush();
        ::_exit(code & 0xFF);
    }
    ::close(pipeEnds[1]);
    ProgramRun r;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        r.out.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    return r;
}

// Files a failed or interrupted run must not leave: a (partial) archive and
// working files of replacing writes beside the outputs.
std::vector<std::string> strayFiles(const Workspace& ws)
{
    std::vector<std::string> stray;
    for (const auto& entry : fs::recursive_directory_iterator(ws.root)) {
        std::string name = entry.path().filename().string();
        if (name.find(".mca") != std::string::npos || name.rfind(".", 0) == 0 ||
            name.find(".new") != std::string::npos)
            stray.push_back(entry.path().string());
    }
    return stray;
}

}  // namespace

TEST(OutputFolder, AFailedWriteEndsTheImportAndLosesNothing)
{
    const char* const points[] = {"tobrin_config.xml", "tobrin_config.dcb", "import.mef",
                                  "import.ttr",        "tie_2_m2d.tth",     "tie_2_d2m.tth",
                                  "id.tm6",            "sheet.mca"};
    for (const char* point : points) {
        SCOPED_TRACE(point);
        Workspace ws;
        userFolder(ws, true);
        writeFile(ws.path("sheet.mca"), "the previous archive");
        Snapshot before;
        before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_1.png"});
        faultyFile = point;
        interruptingFile.clear();
        ProgramRun run = runHooked(ws, "sheet/tobrin_config.xml");
        faultyFile.clear();

        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_THAT(run.out, HasSubstr("\r\nError: "));
        EXPECT_THAT(run.out, testing::ContainsRegex(std::string("Error: [^\r]*") + point));
        EXPECT_THAT(run.out, Not(HasSubstr("Import finished")));
        before.expectUnchanged(ws);
        // The configuration is the user's own or the run's complete copy.
        std::string config = readAll(ws.path("sheet/tobrin_config.xml"));
        EXPECT_THAT(config, HasSubstr("<driver>ZARNCSV_DRIVER</driver>"));
        EXPECT_THAT(config, HasSubstr("</settings>"));
        EXPECT_FALSE(fs::exists(ws.path("sheet.mca")));  // the previous one went first
        EXPECT_EQ(strayFiles(ws), std::vector<std::string>());
        EXPECT_TRUE(ws.leftovers().empty());
    }
}

TEST(OutputFolder, AFullDiskEndsTheImportWithAClearMessage)
{
    Workspace ws;
    userFolder(ws, false);
    std::string config = readAll(ws.path("sheet/tobrin_config.xml"));
    ProgramRun run = runHooked(ws, "sheet/tobrin_config.xml", 0);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_THAT(run.out, testing::ContainsRegex("Error: [^\r]*Cannot write the file '[^']*tobrin_config.xml'"));
    EXPECT_EQ(readAll(ws.path("sheet/tobrin_config.xml")), config);
    EXPECT_EQ(strayFiles(ws), std::vector<std::string>());
    EXPECT_TRUE(ws.leftovers().empty());
}

TEST(OutputFolder, AnInterruptedRunLeavesNoWorkingFiles)
{
    struct Case {
        const char* what;
        const char* openedFile;  // the signal comes when this file is opened for writing
        int signal;
        int code;
    };
    const Case cases[] = {
        {"SIGINT while loading", "/zarn-", SIGINT, 130},  // the import cache's first working file
        {"SIGINT while packing", "sheet.mca", SIGINT, 130},  // the archive's working file
        {"SIGTERM while writing the map", "import.mef", SIGTERM, 143},
        {"SIGHUP while writing a configuration copy", "tobrin_config.dcb", SIGHUP, 129},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        userFolder(ws, true);
        writeFile(ws.path("sheet.mca"), "the previous archive");
        Snapshot before;
        before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_1.png"});
        interruptingFile = c.openedFile;
        interruptingSignal = c.signal;
        ProgramRun run = runHooked(ws, "sheet/tobrin_config.xml");
        interruptingFile.clear();
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_THAT(run.out, HasSubstr("\r\nInterrupted: the import was stopped and its working "
                                       "files were removed.\r\n"));
        EXPECT_THAT(run.out, Not(HasSubstr("Import finished")));
        before.expectUnchanged(ws);
        EXPECT_EQ(strayFiles(ws), std::vector<std::string>());
        EXPECT_TRUE(ws.leftovers().empty());
    }
}

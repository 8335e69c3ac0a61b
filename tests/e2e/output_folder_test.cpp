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
#include <functional>
#include <iostream>
#include <map>

#include "console/MainConsole.h"
#include "e2e_support.h"
#include "filedriver/FileDriver.h"
#include "filedriver/ZarnArchive.h"
#include "filedriver/posix/OsFiles.h"
#include "pictures/PicturePixels.h"
#include "zarn/WorkerPool.h"
#include "zarn/exception.h"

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

// A CSV of `count` points spread over a few plots, of the kinds the user
// folder's styles know.
std::string manyPoints(int count)
{
    const char* const kinds[] = {"cafe", "pub", "other"};
    std::string csv = "name,lon,lat,kind\n";
    for (int i = 0; i < count; ++i)
        csv += "Point " + std::to_string(i) + "," + std::to_string(14.0 + (i % 200) * 0.001) + "," +
               std::to_string(50.0 + (i / 200) * 0.001) + "," + kinds[i % 3] + "\n";
    return csv;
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

// When set, a hooked run notes every path it opens for writing in this file,
// one a line.
std::string openedForWritingLog;

bool hookedWrite(const std::string& nativePath)
{
    if (!openedForWritingLog.empty())
        std::ofstream(openedForWritingLog, std::ios::app) << nativePath << "\n";
    if (names(nativePath, interruptingFile))
        ::kill(::getpid(), interruptingSignal);
    return names(nativePath, faultyFile);
}

// Something done to the run's files from inside a hooked run, once its
// console output holds a text (the progress of a step, say).
struct Cue {
    std::string at;
    std::function<void()> action;
};

// The console of a hooked run: writes go to a pipe. Once the output holds
// `escapeAt`, the next write throws (a system exception or a standard one),
// as a console stream with exceptions enabled would, so that an exception
// escapes the run from wherever it reports next. Once it holds the cue's
// text, the cue's action runs (once).
class EscapingConsole : public std::streambuf {
public:
    EscapingConsole(int fd, std::string escapeAt, bool systemException, Cue cue)
        : fd(fd), escapeAt(std::move(escapeAt)), systemException(systemException), cue(std::move(cue))
    {
    }

protected:
    int overflow(int c) override
    {
        if (c != traits_type::eof()) {
            char ch = char(c);
            put(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        put(s, size_t(n));
        return n;
    }

private:
    void put(const char* s, size_t n)
    {
        if (!escapeAt.empty() && seen.find(escapeAt) != std::string::npos) {
            if (systemException)
                throw zarn::exception("the console stream failed");
            throw std::runtime_error("the console stream failed");
        }
        seen.append(s, n);
        for (size_t done = 0; done < n;) {
            ssize_t w = ::write(fd, s + done, n - done);
            if (w <= 0)
                break;
            done += size_t(w);
        }
        if (!cue.at.empty() && seen.find(cue.at) != std::string::npos) {
            cue.at.clear();
            cue.action();
        }
    }
    int fd;
    std::string escapeAt;
    bool systemException;
    Cue cue;
    std::string seen;
};

struct Escape {
    std::string at;  // the console text after which the run's next report throws
    bool systemException = false;
};

// One run of the program's entry in a child process, with the write hook
// (and, when fileSizeLimit >= 0, a file size limit with SIGXFSZ ignored;
// with an escape, an exception thrown by the console; with a cue, its
// action). A run that hangs is ended after two minutes (exit code -1000).
ProgramRun runHooked(const Workspace& ws, const std::string& config, long fileSizeLimit = -1,
                     const Escape& escape = {}, const Cue& cue = {})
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
        ::alarm(120);
        EscapingConsole console(STDOUT_FILENO, escape.at, escape.systemException, cue);
        std::ostream out(&console);
        out.exceptions(std::ios::badbit);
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
        int code = tobrin::runConsole(2, argv, out, std::cerr);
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

// What a failed or interrupted run leaves: an import not finished, the
// user's files as they were, no archive or working file beside them, and
// nothing in the temporary folder.
void expectNothingLeftBehind(const Workspace& ws, const ProgramRun& run, const Snapshot& before)
{
    EXPECT_THAT(run.out, Not(HasSubstr("Import finished")));
    before.expectUnchanged(ws);
    EXPECT_EQ(strayFiles(ws), std::vector<std::string>());
    EXPECT_TRUE(ws.leftovers().empty());
}

}  // namespace

// A style's source picture that sits at another style's icon path is the
// user's file: it stays as it is, packed or not, and is the icon of its own
// style; the other style's icon cannot take that path and counts as not
// copied.
TEST(OutputFolder, AnIconSourceAtAnotherStylesIconPathStays)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "unpacked");
        Workspace ws;
        Config config = userFolder(ws, packed);
        // "cafe" takes its picture from icon_2.png, the icon path of "pub".
        pictures::PicturePixels drawn;
        drawn.width = drawn.height = 4;
        drawn.channels = 4;
        for (int i = 0; i < 4 * 4 * 4; ++i)
            drawn.data.push_back(uint8_t(i * 13));
        pictures::PicturePngWriter(zarn::toWide(ws.path("sheet/icon_2.png").string()), drawn);
        config.models[1].source = ws.path("sheet/icon_2.png").string();
        writeFile(ws.path("sheet/tobrin_config.xml"), config.xml());
        fs::remove(ws.path("sheet/icon_1.png"));
        Snapshot before;
        before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_2.png",
                         "data/pub.png"});

        ProgramRun run = ws.run("sheet/tobrin_config.xml");
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_THAT(run.out, HasSubstr("\r\nError: Cannot copy the file '" +
                                       ws.path("data/pub.png").string() + "'.\r\n"));
        EXPECT_THAT(run.out, HasSubstr("2 icons copied.\r\n"));
        before.expectUnchanged(ws);
        EXPECT_TRUE(ws.leftovers().empty());
        EXPECT_EQ(strayFiles(ws), packed ? std::vector<std::string>{ws.path("sheet.mca").string()}
                                         : std::vector<std::string>());

        std::vector<std::string> written = runOutputs;
        written.erase(std::find(written.begin(), written.end(), "icon_2.png"));
        std::string cafeIcon;
        if (packed) {
            EXPECT_THAT(run.out,
                        HasSubstr("\r\nWarning: Files not written by this import stay in the output "
                                  "folder and are not packed: icon_2.png, notes.txt, pin.png, points.csv\r\n"));
            EXPECT_EQ(filesIn(ws.path("sheet")),
                      (std::vector<std::string>{"icon_2.png", "notes.txt", "pin.png", "points.csv"}));
            std::u16string archivePath = zarn::toWide(ws.path("sheet.mca").string());
            filedriver::ZarnArchive archive(archivePath);
            std::vector<std::string> names;
            for (const auto& name : archive.fileNames())
                names.push_back(zarn::toNarrow(name));
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, written);
            filedriver::FileDriver icon(archivePath + u"/icon_1.png", filedriver::OpenRead);
            cafeIcon.resize(icon.size());
            icon.read(cafeIcon.data(), uint32_t(cafeIcon.size()));
        } else {
            for (const char* user : {"icon_2.png", "notes.txt", "pin.png", "points.csv"})
                written.push_back(user);
            std::sort(written.begin(), written.end());
            EXPECT_EQ(filesIn(ws.path("sheet")), written);
            cafeIcon = readAll(ws.path("sheet/icon_1.png"));
        }
        // The picture is copied as it stands.
        EXPECT_EQ(cafeIcon, before.bytes.at("sheet/icon_2.png"));
    }
}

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
        expectNothingLeftBehind(ws, run, before);
        // The configuration is the user's own or the run's complete copy.
        std::string config = readAll(ws.path("sheet/tobrin_config.xml"));
        EXPECT_THAT(config, HasSubstr("<driver>ZARNCSV_DRIVER</driver>"));
        EXPECT_THAT(config, HasSubstr("</settings>"));
        EXPECT_FALSE(fs::exists(ws.path("sheet.mca")));  // the previous one went first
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
        int points = 0;  // more points than the user's few: files packed early
    };
    const Case cases[] = {
        {"SIGINT while loading", "/zarn-", SIGINT, 130},  // the import cache's first working file
        {"SIGINT while packing", "sheet.mca", SIGINT, 130},  // the archive's working file
        {"SIGTERM while writing the map", "import.mef", SIGTERM, 143},
        {"SIGHUP while writing a configuration copy", "tobrin_config.dcb", SIGHUP, 129},
        // The map, the relation and the first link table are packed on
        // another thread meanwhile.
        {"SIGINT while writing the last link table", "tie_2_m2d.tth", SIGINT, 130, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        userFolder(ws, true);
        if (c.points > 0)
            writeFile(ws.path("sheet/points.csv"), manyPoints(c.points));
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
        expectNothingLeftBehind(ws, run, before);
    }
}

// An exception that escapes the run (here thrown by the console stream while
// the run reports, and again while it reports the failure) ends it with the
// exit code of its kind; the working folder and the working files go, and
// the user's files, the configuration and the outputs of the previous
// import that the run had not yet replaced stay as they were.
TEST(OutputFolder, AnEscapedExceptionCleansUpToo)
{
    struct Case {
        const char* what;
        Escape escape;
        int code;
        const char* failingFile;  // a write that fails, so that an error is reported
        bool pubPictureGone;      // its icon fails, and the report of that throws
    };
    const Case cases[] = {
        {"a standard exception while loading", {"[Step 1] : ", false}, 254, "", false},
        {"a system exception after a failed write of the relation", {"\r\nError: ", true}, 255,
         "import.ttr", false},
        {"a standard exception while copying the icons", {"\r\nError: ", false}, 254, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        userFolder(ws, false);
        ProgramRun first = ws.run("sheet/tobrin_config.xml");
        ASSERT_EQ(first.code, 0) << first.out;
        if (c.pubPictureGone)
            fs::remove(ws.path("data/pub.png"));
        Snapshot before;
        before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_1.png",
                         "sheet/tobrin_config.xml", "sheet/tobrin_config.dcb", "sheet/id.tm6",
                         "sheet/icon_0.png", "sheet/icon_2.png"});

        faultyFile = c.failingFile;
        interruptingFile.clear();
        ProgramRun run = runHooked(ws, "sheet/tobrin_config.xml", -1, c.escape);
        faultyFile.clear();
        EXPECT_EQ(run.code, c.code) << run.out;
        expectNothingLeftBehind(ws, run, before);
        EXPECT_THAT(readAll(ws.path("tobrin.log")), HasSubstr("the console stream failed"));
    }
}

namespace {

// The import cache's file of that name in the runs' temporary folder; empty
// when there is none.
fs::path cacheFile(const Workspace& ws, const std::string& name)
{
    for (const auto& entry : fs::recursive_directory_iterator(ws.path("tmp")))
        if (entry.path().filename() == name)
            return entry.path();
    return {};
}

}  // namespace

// The map file step reads the cache's records a batch ahead of the writer,
// on the other core. A record that fails there (its line cut off, or
// unreadable) ends the import with the reason and exit code 1; no map
// file, no archive and no working file stays, and the user's files are
// as they were.
TEST(OutputFolder, ACacheRecordThatFailsWhileTheMapIsWrittenEndsTheImport)
{
    struct Case {
        const char* what;
        bool cut;  // the file's second half is cut off, else overwritten
    };
    for (const Case& c : {Case{"lines cut off", true}, Case{"lines unreadable", false}}) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        userFolder(ws, true);
        writeFile(ws.path("sheet/points.csv"), manyPoints(20000));
        writeFile(ws.path("sheet.mca"), "the previous archive");
        Snapshot before;
        before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_1.png",
                         "data/pub.png"});
        // A tenth of the way through the map file step, the records ahead
        // of the writer lose their lines.
        Cue cue{"write graphic entity files...\r\n" + std::string(7, '.'), [&ws, cut = c.cut] {
                    fs::path shapes = cacheFile(ws, "shape.txt");
                    if (shapes.empty())
                        return;
                    uintmax_t size = fs::file_size(shapes);
                    if (cut) {
                        fs::resize_file(shapes, size / 2);
                        return;
                    }
                    std::fstream file(shapes, std::ios::in | std::ios::out | std::ios::binary);
                    file.seekp(std::streamoff(size / 2));
                    for (uintmax_t at = size / 2; at < size; ++at)
                        file.put(at % 16 == 15 ? '\n' : '#');
                }};
        faultyFile.clear();
        interruptingFile.clear();
        ProgramRun run = runHooked(ws, "sheet/tobrin_config.xml", -1, {}, cue);

        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_THAT(run.out, testing::ContainsRegex(
                                 "\r\nError: [^\r]*can't read object [0-9]+ of the import cache file 'shape.txt'\r\n"));
        EXPECT_FALSE(fs::exists(ws.path("sheet/import.mef")));
        expectNothingLeftBehind(ws, run, before);
    }
}

// Once the map file is written, its archive blocks are compressed on a
// thread of their own while the database files are written, and so are the
// relation's once it is complete, while the link tables are written. A
// database file that cannot be written ends the import with its error: the
// compression is stopped and its thread joined (no hang, no crash), and no
// archive or working file stays.
TEST(OutputFolder, AFailedDatabaseWriteWhileTheMapIsPackedEndsTheImport)
{
    if (zarn::WorkerPool::cores() < 2)
        GTEST_SKIP() << "one core: nothing is packed early";
    for (const char* point : {"tie_2_m2d.tth", "tie_2_d2m.tth", "import.ttr"}) {
        SCOPED_TRACE(point);
        Workspace ws;
        Config config = userFolder(ws, true);
        // Icons copied from pictures elsewhere: their sizes are known before
        // they are copied, so packing can begin as soon as the map is written.
        for (auto& model : config.models) {
            model.source = ws.path("data/icon_source_" + std::to_string(model.index) + ".png").string();
            ws.writePng("data/icon_source_" + std::to_string(model.index) + ".png");
        }
        writeFile(ws.path("sheet/tobrin_config.xml"), config.xml());
        writeFile(ws.path("sheet/points.csv"), manyPoints(20000));
        writeFile(ws.path("sheet.mca"), "the previous archive");
        Snapshot before;
        before.take(ws, {"sheet/points.csv", "sheet/notes.txt", "sheet/pin.png", "sheet/icon_1.png",
                         "data/icon_source_0.png"});
        faultyFile = point;
        interruptingFile.clear();
        openedForWritingLog = ws.path("opened.txt").string();
        ProgramRun run = runHooked(ws, "sheet/tobrin_config.xml");
        faultyFile.clear();
        std::ifstream openedFile(openedForWritingLog);
        openedForWritingLog.clear();

        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_THAT(run.out, testing::ContainsRegex(std::string("\r\nError: [^\r]*") + point));
        EXPECT_FALSE(fs::exists(ws.path("sheet.mca")));  // the previous one went first
        expectNothingLeftBehind(ws, run, before);

        // Packing had begun: the working file of the compressed blocks (an
        // anonymous file of the run's temporary folder) was opened after the
        // map file and before the first link table.
        std::vector<std::string> opened;
        for (std::string line; std::getline(openedFile, line);)
            opened.push_back(line);
        auto firstAfter = [&](size_t from, const std::function<bool(const std::string&)>& is) {
            return size_t(std::find_if(opened.begin() + std::ptrdiff_t(from), opened.end(), is) - opened.begin());
        };
        size_t map = firstAfter(0, [](const std::string& p) { return names(p, "import.mef"); });
        ASSERT_LT(map, opened.size());
        std::string temporary = ws.path("tmp").string() + "/zarn-";
        size_t blocks = firstAfter(map, [&](const std::string& p) {
            return p.rfind(temporary, 0) == 0 && p.find('/', temporary.size()) == p.size() - 1;
        });
        size_t relation = firstAfter(0, [](const std::string& p) { return names(p, "import.ttr"); });
        EXPECT_LT(blocks, relation);
        if (std::string(point) == "import.ttr")
            continue;
        // The relation was complete before the link tables: its packing had
        // begun too, before the first link table was opened.
        size_t links = firstAfter(0, [](const std::string& p) { return names(p, "tie_2_d2m.tth"); });
        ASSERT_LT(links, opened.size());
        size_t relationBlocks = firstAfter(blocks + 1, [&](const std::string& p) {
            return p.rfind(temporary, 0) == 0 && p.find('/', temporary.size()) == p.size() - 1;
        });
        EXPECT_LT(relationBlocks, links);
    }
}

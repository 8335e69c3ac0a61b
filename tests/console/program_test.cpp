#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TestFiles.h"
#include "console/RunImport.h"

using testing_support::readAll;
using testing_support::TempDir;

namespace {

// Exit code and captured streams of one program run.
struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the built program in the folder with the arguments (already quoted).
ProgramRun runProgram(const TempDir& dir, const std::string& args)
{
    // Running from inside the folder makes relative paths and tobrin.log resolve there; args is
    // pasted in unescaped, so callers must quote it.
    std::string command = "cd '" + dir.path + "' && '" TOBRIN_CONSOLE "' " + args +
                          " >stdout.txt 2>stderr.txt";
    // std::system returns a wait status, not the exit code.
    int status = std::system(command.c_str());
    // A run that did not exit normally, for example one killed by a signal, gets -1000, which no
    // test expects.
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1000, readAll(dir.file("stdout.txt")),
            readAll(dir.file("stderr.txt"))};
    // Removed so that the folder holds only what the program itself wrote.
    std::filesystem::remove(dir.file("stdout.txt"));
    std::filesystem::remove(dir.file("stderr.txt"));
    return run;
}

}  // namespace

TEST(Program, WrongArgumentCountShowsUsage)
{
    // Both no arguments and three arguments are wrong counts; the usage text goes to stderr only,
    // and no log is created.
    for (const char* args : {"", "a b c"}) {
        TempDir dir;
        ProgramRun run = runProgram(dir, args);
        EXPECT_EQ(run.code, 253) << args;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "\n   Usage:  TobrinConsole tobrin_config_path {idc_path}\n\n"
                  "tobrin_config_path ... path to tobrin_config.xml or tobrin_config.dcb and output data\n"
                  "idc_path ............. optional path to *.IDC file to import via postcodes\n\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("tobrin.log")));
    }
}

TEST(Program, UnloadableConfigurationIsAnErrorLineAndExitOne)
{
    TempDir dir;
    // Bytes that are not XML, so loading fails after the log has been opened; the log gets a "DMP
    // " record and the start line.
    std::ofstream(dir.file("TOBRIN_CONFIG.DCB")) << "\x01\x02 not xml";
    ProgramRun run = runProgram(dir, "TOBRIN_CONFIG.DCB");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "\r\nError: TOBRIN_CONFIG.DCB\r\n");
    std::string log = readAll(dir.file("tobrin.log"));
    EXPECT_NE(log.find("DMP "), std::string::npos);
    EXPECT_NE(log.find(" import started\n"), std::string::npos);

    // A missing path together with an extra IDC argument; the error line names only the
    // configuration path.
    ProgramRun missing = runProgram(dir, "nowhere/tobrin_config.xml extra.idc");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "\r\nError: nowhere/tobrin_config.xml\r\n");
}

TEST(Program, UnwritableLogDoesNotStopTheRun)
{
    TempDir dir;
    // A directory with the log's name cannot be opened as a file; the run still ends with the
    // normal error and nothing on stderr.
    std::filesystem::create_directory(dir.file("tobrin.log"));  // cannot be opened as a file
    ProgramRun run = runProgram(dir, "missing.xml");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "\r\nError: missing.xml\r\n");
    EXPECT_EQ(run.err, "");
}

TEST(Program, OutputFolderOfConfigurationPath)
{
    // A bare name gives "./"; backslashes become slashes and the trailing separator is kept.
    EXPECT_EQ(tobrin::outputFolderOf(u"tobrin_config.xml"), u"./");
    EXPECT_EQ(tobrin::outputFolderOf(u"C:/data/imp/tobrin_config.xml"), u"C:/data/imp/");
    EXPECT_EQ(tobrin::outputFolderOf(u"C:\\data\\imp\\tobrin_config.xml"), u"C:/data/imp/");
}

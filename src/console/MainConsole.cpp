/*
 * Checks the argument count, opens the log and runs one import through a console reporter on the
 * given output stream. A usage error prints help to the error stream before any interrupt cleanup
 * is installed; an exception escaping the run is logged, then failure cleanup runs, and a negative
 * exit code is returned.
 */
#include "console/MainConsole.h"

#include <memory>
#include <string>

#include "console/ConsoleReporter.h"
#include "console/RunImport.h"
#include "filedriver/InterruptCleanup.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tobrin {

namespace {

constexpr const char* location = "MainConsole";

void printUsage(const char* invocation, std::ostream& err)
{
    // A null invocation shows as empty; only the last path component is printed.
    std::u16string self = zarn::fileName(zarn::toWide(invocation ? invocation : ""));
    err << zarn::format(
        "\n   Usage:  %ls tobrin_config_path {idc_path}\n\n"
        "tobrin_config_path ... path to tobrin_config.xml or tobrin_config.dcb and output data\n"
        "idc_path ............. optional path to *.IDC file to import via postcodes\n\n",
        self.c_str());
    err.flush();
}

int runSequence(const std::u16string& configPath, const std::u16string& idcPath,
                std::ostream& out)
{
    zarn::logger().dump("import started");
    ConsoleReporter reporter(out);
    return runImport(configPath, idcPath, reporter);
}

}  // namespace

int runConsole(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // Accepts the config path alone or with an IDC path; any other count is a usage error.
    if (argc < 2 || argc > 3) {
        printUsage(argc > 0 ? argv[0] : "", err);
        return exitUsage;
    }
    // Installed before the try, so it covers opening the log as well as the import.
    filedriver::installInterruptCleanup();
    try {
        zarn::logger().open(u"tobrin.log");
        std::u16string configPath = zarn::toWide(argv[1]);
        std::u16string idcPath = argc == 3 ? zarn::toWide(argv[2]) : std::u16string();
        return runSequence(configPath, idcPath, out);
    } catch (const zarn::exception& ex) {
        zarn::logCaught(zarn::caughtZarn, location, __LINE__, ex.what());
        filedriver::cleanupAfterFailure();
        return exitZarnException;
    } catch (...) {
        zarn::logCaught(zarn::caughtAny, location, __LINE__, "no message");
        filedriver::cleanupAfterFailure();
        return exitOtherException;
    }
}

}  // namespace tobrin

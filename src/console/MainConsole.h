#pragma once
// The run sequence of the console program: command line, log, reporter,
// configuration, import. Returns the process exit code.
#include <ostream>

namespace tobrin {

// Exit codes: 0 the import finished; 1 the configuration could not be loaded
// or the import failed; -1 / -2 an exception escaped; -3 a wrong command line.
enum ExitCode : int {
    exitFinished = 0,
    exitFailed = 1,
    exitZarnException = -1,
    exitOtherException = -2,
    exitUsage = -3,
};

int runConsole(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tobrin

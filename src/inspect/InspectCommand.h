#pragma once
// The command line of tobrin-inspect and its run. Returns the exit code:
// 0 done (a check found nothing), 1 a problem (bad input, a failed check,
// a configuration that would not import), 2 a wrong command line.
#include <ostream>

namespace inspect {

enum InspectExit : int {
    inspectOk = 0,
    inspectProblem = 1,
    inspectUsage = 2,
};

// progress: draw progress bars on err (when it is a terminal).
int runInspect(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool progress);

// The --help text.
const char* inspectUsageText();

}  // namespace inspect

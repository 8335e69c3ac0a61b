#pragma once
// A private folder per test, whole-file reading and a log captured in a file.
#include <string>

#include "support/TestFiles.h"
#include "zarn/text.h"

namespace xml_test {

using testing_support::TempDir;
using testing_support::readAll;
using testing_support::writeAll;
using testing_support::CapturedLog;

}  // namespace xml_test

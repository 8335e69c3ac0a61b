#pragma once
// A private folder per test and whole-file access.

#include <string>

#include "support/TestFiles.h"
#include "zarn/text.h"

namespace style_test {

using testing_support::TempDir;
using testing_support::readAll;
using testing_support::writeAll;
using testing_support::CapturedLog;

}  // namespace style_test

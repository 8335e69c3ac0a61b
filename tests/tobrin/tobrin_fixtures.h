#pragma once
// A private temporary folder for the connection tests, removed with its
// content at the end of the test.
#include <string>

#include "support/TestFiles.h"

namespace tobrin_fixtures {

class TempFolder {
public:
    std::u16string file(const std::string& name) const { return dir.wideFile(name); }
    const std::string& folder() const { return dir.path; }
    std::u16string write(const std::string& name, const std::string& bytes) const {
        testing_support::writeAll(dir.file(name), bytes);
        return file(name);
    }

private:
    testing_support::TempDir dir;
};

}  // namespace tobrin_fixtures

#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/TestFiles.h"

class TempFolder {
public:
    // Writes the bytes into a file of the folder; returns its path (UTF-16).
    std::u16string write(const std::string& name, std::string_view bytes) const
    {
        testing_support::writeAll(dir.file(name), std::string(bytes));
        return dir.wideFile(name);
    }
    std::string read(const std::string& name) const { return testing_support::readAll(dir.file(name)); }
    std::u16string path(const std::string& name) const { return dir.wideFile(name); }

private:
    testing_support::TempDir dir;
};

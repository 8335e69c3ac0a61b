/*
 * A TempDir's folder, with everything in it, is deleted when the TempDir goes out of scope, so
 * files a test writes never outlive it.
 */
#pragma once
// Test helpers: a private folder per test and whole-file reading.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tobrin-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place and creates the folder, so path holds
        // the real, unique name.
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::string readAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testing_support

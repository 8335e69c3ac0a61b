#pragma once
// Test helpers shared by the test programs: a private folder per test,
// whole-file reading and writing, and the log captured in a file.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "zarn/Logger.h"
#include "zarn/text.h"

namespace testing_support {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tobrin-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::u16string wideFile(const std::string& name) const { return zarn::toWide(file(name)); }
    std::u16string folder() const { return zarn::toWide(path + "/"); }
#ifdef TOBRIN_FIXTURES
    // A fixture of the test folder copied into the folder; its wide path.
    std::u16string copy(const std::string& fixture) const
    {
        std::filesystem::copy_file(std::string(TOBRIN_FIXTURES) + "/" + fixture, file(fixture),
                                   std::filesystem::copy_options::overwrite_existing);
        return wideFile(fixture);
    }
#endif
    std::string path;
};

inline std::string readAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes of a file that must exist: one that cannot be opened throws, so
// that the test fails rather than reads it as empty.
inline std::string wholeFile(const std::u16string& file)
{
    std::ifstream in(zarn::toNarrow(file), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the file '" + zarn::toNarrow(file) + "'");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Sends the log to a file of the folder while the object lives.
class CapturedLog {
public:
    explicit CapturedLog(const TempDir& dir) : file(dir.file("test.log"))
    {
        zarn::logger().open(zarn::toWide(file));
    }
    ~CapturedLog() { zarn::logger().open(nullptr); }
    std::string text() const { return readAll(file); }

private:
    std::string file;
};

}  // namespace testing_support

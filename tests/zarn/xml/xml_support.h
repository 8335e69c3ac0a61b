#pragma once
// A private folder per test, whole-file reading and a log captured in a file.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zarn/Logger.h"
#include "zarn/text.h"

namespace xml_test {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tobrin-xml-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::u16string wideFile(const std::string& name) const { return zarn::toWide(file(name)); }
    std::string path;
};

inline std::string readAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Sends the log to a file of the folder for the lifetime of the object.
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

}  // namespace xml_test

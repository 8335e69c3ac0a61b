#pragma once
// A private temporary folder for the connection tests, removed with its
// content at the end of the test.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "zarn/text.h"

namespace tobrin_fixtures {

class TempFolder {
public:
    TempFolder() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tobrin-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) path = buf.data();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::u16string file(const std::string& name) const { return zarn::toWide(path + "/" + name); }
    std::u16string write(const std::string& name, const std::string& bytes) const {
        std::FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return file(name);
    }
    std::string path;
};

}  // namespace tobrin_fixtures

#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "zarn/text.h"

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "csvtest-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made)
            folder = made;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    // Writes the bytes into a file of the folder; returns its path (UTF-16).
    std::u16string write(const std::string& name, std::string_view bytes) const
    {
        std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return zarn::toWide(path);
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::u16string path(const std::string& name) const { return zarn::toWide(folder + "/" + name); }

private:
    std::string folder;
};

#pragma once
// Small helpers of the filedriver tests: a fresh folder per test inside the
// run's temporary folder, and whole files as byte strings.
#include <string>

#include <gtest/gtest.h>

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace filedriver_test {

// "<temp>/<suite>.<test>/", made empty for the running test.
inline std::u16string freshFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::u16string folder = filedriver::tempFolder() + zarn::toWide(name) + u"/";
    filedriver::makeDirectories(folder);
    for (const auto& f : filedriver::listFiles(folder, u"*", filedriver::ListFolder))
        filedriver::removePath(f);
    return folder;
}

inline void writeBytes(const std::u16string& path, const std::string& bytes)
{
    filedriver::FileDriver file(path, filedriver::OpenWriteCreate);
    ASSERT_EQ(file.write(bytes.data(), uint32_t(bytes.size())), bytes.size());
}

inline std::string readBytes(const std::u16string& path)
{
    filedriver::FileDriver file(path, filedriver::OpenRead);
    std::string bytes(size_t(file.size()), '\0');
    uint32_t n = bytes.empty() ? 0 : file.read(bytes.data(), uint32_t(bytes.size()));
    bytes.resize(n);
    return bytes;
}

// Bytes that do not repeat with any short period.
inline std::string patternBytes(size_t length, uint32_t seed = 1)
{
    std::string bytes(length, '\0');
    uint32_t x = seed * 2654435761u + 12345;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = char(x >> 24);
    }
    return bytes;
}

// What a call threw, "" when it threw nothing.
template <class F>
std::string thrownText(F&& f)
{
    try {
        f();
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return {};
}

}  // namespace filedriver_test

#pragma once
// Test helpers for binary files: the text of the exception a call throws,
// whole files as bytes, and little-endian fields read from them.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zarn/text.h"

namespace testing_support {

// The message of the exception `f` throws, empty when it throws none.
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "";
}

inline std::vector<uint8_t> fileBytes(const std::u16string& path)
{
    std::ifstream in(zarn::toNarrow(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::u16string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(zarn::toNarrow(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace testing_support

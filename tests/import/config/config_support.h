#pragma once
// Helpers of the configuration tests: a private folder, whole files, a
// captured log, binary configuration bytes and configuration comparison.
#include <gtest/gtest.h>

#include <string>

#include "support/TestFiles.h"
#include "import/ImportConfig.h"
#include "zarn/text.h"

namespace config_test {

using testing_support::TempDir;
using testing_support::readAll;
using testing_support::writeAll;
using testing_support::CapturedLog;

// Little-endian fields of a binary configuration.
class Bytes {
public:
    Bytes& text(const std::string& utf8)
    {
        data += utf8;
        data += '\0';
        return *this;
    }
    Bytes& u8(uint8_t v)
    {
        data += static_cast<char>(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    const std::string& str() const { return data; }

private:
    std::string data;
};

// Every field, every column and every style equal; the version too unless
// asked to skip it.
inline void expectSameConfig(const import::ImportConfig& a, const import::ImportConfig& b,
                             bool compareVersion = true)
{
    EXPECT_EQ(a.purpose(), b.purpose());
    if (compareVersion) {
        EXPECT_EQ(a.version(), b.version());
    }
    EXPECT_EQ(a.lid(), b.lid());
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.driver(), b.driver());
    EXPECT_EQ(a.openConfig(), b.openConfig());
    EXPECT_EQ(a.coordinateRecipe(), b.coordinateRecipe());
    EXPECT_EQ(a.packed(), b.packed());
    EXPECT_EQ(a.meaning(), b.meaning());
    EXPECT_EQ(a.opacity(), b.opacity());
    EXPECT_EQ(a.columns(), b.columns());
    ASSERT_EQ(a.styles().count(), b.styles().count());
    for (size_t i = 0; i < a.styles().count(); ++i)
        EXPECT_TRUE(a.styles().at(i)->equals(*b.styles().at(i)))
            << i << ": " << zarn::toNarrow(a.styles().at(i)->describe()) << "\n   vs "
            << zarn::toNarrow(b.styles().at(i)->describe());
}

}  // namespace config_test

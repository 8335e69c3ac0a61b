// Archive blocks in the zlib format are read as zlib itself reads them: a
// sound block gives its bytes, and a damaged one (cut short, a bit flipped,
// the wrong size expected) is refused exactly when zlib refuses it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filedriver/BlockCompression.h"

using namespace filedriver;

namespace {

// zlib's verdict: the stream inflates to exactly expected bytes.
bool zlibReads(const std::vector<uint8_t>& stream, size_t length, uint32_t expected, std::vector<uint8_t>& out)
{
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(length);
    z.next_out = out.data();
    z.avail_out = expected;
    const int result = inflate(&z, Z_FINISH);
    const bool exact = result == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return exact;
}

// A 4096-byte block of words and numbers, as archive blocks hold.
std::vector<uint8_t> sampleBlock()
{
    std::mt19937 random(23);
    const char* words[] = {"postcode", "AB1 2CD", "NAME", "PACK2", "road", "12", "-5", "river", "\n"};
    std::string text;
    while (text.size() < 4096)
        text += std::string(words[random() % 9]) + (random() % 3 ? " " : ",");
    text.resize(4096);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(ZlibCompression, ReadsBlocksAsZlibDoes)
{
    const std::vector<uint8_t> plain = sampleBlock();
    const uint32_t size = uint32_t(plain.size());
    // Streams of the archive's compressor and of zlib itself.
    std::vector<std::vector<uint8_t>> streams(3);
    ZlibCompression writer(9);
    ASSERT_TRUE(writer.compress(plain.data(), size, streams[0]));
    for (int level : {1, 9}) {
        std::vector<uint8_t>& s = streams[level == 1 ? 1 : 2];
        uLongf room = compressBound(size);
        s.resize(room);
        ASSERT_EQ(compress2(s.data(), &room, plain.data(), size, level), Z_OK);
        s.resize(room);
    }
    ZlibCompression reader;
    std::vector<uint8_t> got(size + 1), expected;
    for (size_t k = 0; k < streams.size(); ++k) {
        SCOPED_TRACE("stream " + std::to_string(k));
        std::vector<uint8_t> stream = streams[k];
        ASSERT_TRUE(reader.decompress(stream.data(), uint32_t(stream.size()), got.data(), size));
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), got.begin()));
        // The block's share of the contents must be exactly what it holds.
        EXPECT_FALSE(reader.decompress(stream.data(), uint32_t(stream.size()), got.data(), size - 1));
        EXPECT_FALSE(reader.decompress(stream.data(), uint32_t(stream.size()), got.data(), size + 1));
        // Bytes after the stream's end are not looked at, by zlib either.
        std::vector<uint8_t> longer = stream;
        longer.insert(longer.end(), {1, 2, 3});
        EXPECT_EQ(reader.decompress(longer.data(), uint32_t(longer.size()), got.data(), size),
                  zlibReads(longer, longer.size(), size, expected));
        auto agree = [&](const std::vector<uint8_t>& s, size_t length, const std::string& what) {
            const bool ours = reader.decompress(s.data(), uint32_t(length), got.data(), size);
            const bool zlibs = zlibReads(s, length, size, expected);
            EXPECT_EQ(ours, zlibs) << what;
            if (ours && zlibs) {
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin())) << what;
            }
        };
        for (size_t length = 0; length < stream.size(); ++length)
            agree(stream, length, "cut to " + std::to_string(length));
        for (size_t bit = 0; bit < 8 * stream.size(); ++bit) {
            stream[bit / 8] ^= uint8_t(1u << (bit % 8));
            agree(stream, stream.size(), "bit " + std::to_string(bit) + " flipped");
            stream[bit / 8] ^= uint8_t(1u << (bit % 8));
        }
    }
}

}  // namespace

// Fuzz target: a codebook of arbitrary bytes, read in both modes, and the
// bytes after a marker decoded with it, must be refused or decode within
// those bytes; never a crash, a hang or a read outside them.
//
// Input: codebook bytes, then optionally the marker "\xFF\xFE\xFD\xFC" and a
// stream to decode text after text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tie/engine/compressCanHuff.h"
#include "zarn/Logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        zarn::logger().open(u"/dev/null");
        // Encoding reports unseen characters on standard output.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)quiet;
    static const uint8_t marker[4] = {0xFF, 0xFE, 0xFD, 0xFC};
    const uint8_t* split = std::search(data, data + size, marker, marker + 4);
    const size_t bookSize = size_t(split - data);
    const uint8_t* stream = split == data + size ? split : split + 4;
    const size_t streamSize = size_t(data + size - stream);
    for (bool decodeOnly : {true, false}) {
        tie_engine::CompressCanHuff codec;
        try {
            codec.load(data, bookSize, decodeOnly);
        } catch (const std::exception&) {
            continue;
        }
        // The whole stream, then (as a reading cursor hands it over) a block
        // that ends 8 bytes earlier with those bytes readable beyond it.
        for (size_t hidden : {size_t(0), std::min<size_t>(8, streamSize)}) {
            tie_engine::bitReader in(stream, streamSize - hidden, 0, 0, streamSize);
            try {
                std::u16string text;
                for (int texts = 0; texts < 1000; ++texts)
                    codec.decode(in, text);
            } catch (const std::exception&) {
            }
        }
        if (!decodeOnly) {
            // What decodes must encode again.
            std::vector<uint8_t> out;
            tie_engine::bitWriter writer(out, 0, 0);
            try {
                codec.encode(writer, u"abc");
            } catch (const std::exception&) {
            }
        }
    }
    return 0;
}

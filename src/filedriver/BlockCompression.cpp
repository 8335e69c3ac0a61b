#include "filedriver/BlockCompression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace filedriver {

bool NullCompression::compress(const uint8_t* source, uint32_t length, std::vector<uint8_t>& target)
{
    target.assign(source, source + length);
    return true;
}

bool NullCompression::decompress(const uint8_t* source, uint32_t length, uint8_t* target,
                                 uint32_t expected)
{
    if (length != expected)
        return false;
    std::memcpy(target, source, length);
    return true;
}

// One compressor, one decompressor and one inflate stream, each made on first
// use and kept: setting them up costs more than a small block.
struct ZlibCompression::Streams {
    libdeflate_compressor* compressor = nullptr;
    libdeflate_decompressor* decompressor = nullptr;
    z_stream inflater{};
    bool inflaterReady = false;

    ~Streams()
    {
        if (compressor)
            libdeflate_free_compressor(compressor);
        if (decompressor)
            libdeflate_free_decompressor(decompressor);
        if (inflaterReady)
            inflateEnd(&inflater);
    }
};

ZlibCompression::ZlibCompression(int level) : level(level), streams(std::make_unique<Streams>()) {}

ZlibCompression::~ZlibCompression() = default;

bool ZlibCompression::compress(const uint8_t* source, uint32_t length, std::vector<uint8_t>& target)
{
    if (!streams->compressor) {
        int chosen = level < 0 ? 6 : std::min(level, highestLevel);
        streams->compressor = libdeflate_alloc_compressor(chosen);
        if (!streams->compressor)
            return false;
    }
    size_t room = libdeflate_zlib_compress_bound(streams->compressor, length);
    target.resize(room);
    size_t written = libdeflate_zlib_compress(streams->compressor, source, length, target.data(), room);
    if (written == 0)
        return false;
    target.resize(written);
    return true;
}

// A sound block is inflated by libdeflate, several times faster than zlib.
// A block libdeflate refuses is judged by zlib, so that no block zlib reads
// is refused: libdeflate reads every valid stream, and its verdict on a
// damaged one stays zlib's.
bool ZlibCompression::decompress(const uint8_t* source, uint32_t length, uint8_t* target,
                                 uint32_t expected)
{
    if (!streams->decompressor)
        streams->decompressor = libdeflate_alloc_decompressor();
    // Without a place for the actual size, the block must give exactly the
    // expected bytes; bytes after the stream's end are ignored, as by zlib.
    if (streams->decompressor &&
        libdeflate_zlib_decompress(streams->decompressor, source, length, target, expected, nullptr) ==
            LIBDEFLATE_SUCCESS)
        return true;
    return inflateExactly(source, length, target, expected);
}

bool ZlibCompression::inflateExactly(const uint8_t* source, uint32_t length, uint8_t* target, uint32_t expected)
{
    z_stream& z = streams->inflater;
    if (!streams->inflaterReady) {
        if (inflateInit(&z) != Z_OK)
            return false;
        streams->inflaterReady = true;
    } else if (inflateReset(&z) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef*>(source);
    z.avail_in = length;
    z.next_out = target;
    z.avail_out = expected;
    int result = inflate(&z, Z_FINISH);
    // The stream must end exactly at the block's last byte: a stream that
    // wants more room than the block, or ends early, is damaged.
    return result == Z_STREAM_END && z.avail_out == 0;
}

std::unique_ptr<ABlockCompression> makeBlockCompression(uint32_t type, int level)
{
    switch (type) {
    case NullCompressionType:
        return std::make_unique<NullCompression>();
    case ZlibCompressionType:
        return std::make_unique<ZlibCompression>(level);
    default:
        return nullptr;
    }
}

}  // namespace filedriver

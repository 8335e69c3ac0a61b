#include "filedriver/BlockCompression.h"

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

// One deflate and one inflate stream, made on first use and reset per block:
// setting up a level-9 deflater costs more than compressing a small block.
struct ZlibCompression::Streams {
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterReady = false;
    bool inflaterReady = false;

    ~Streams()
    {
        if (deflaterReady)
            deflateEnd(&deflater);
        if (inflaterReady)
            inflateEnd(&inflater);
    }
};

ZlibCompression::ZlibCompression(int level) : level(level), streams(std::make_unique<Streams>()) {}

ZlibCompression::~ZlibCompression() = default;

bool ZlibCompression::compress(const uint8_t* source, uint32_t length, std::vector<uint8_t>& target)
{
    z_stream& z = streams->deflater;
    if (!streams->deflaterReady) {
        if (deflateInit(&z, level) != Z_OK)
            return false;
        streams->deflaterReady = true;
    } else if (deflateReset(&z) != Z_OK) {
        return false;
    }
    // Room for 1.1 times the block plus 13 bytes, and never less than zlib's
    // own bound for a block that does not compress.
    uint64_t room = uint64_t(length) + length / 10 + 13;
    room = std::max<uint64_t>(room, deflateBound(&z, length));
    target.resize(room);
    z.next_in = const_cast<Bytef*>(source);
    z.avail_in = length;
    z.next_out = target.data();
    z.avail_out = static_cast<uInt>(room);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        return false;
    target.resize(room - z.avail_out);
    return true;
}

bool ZlibCompression::decompress(const uint8_t* source, uint32_t length, uint8_t* target,
                                 uint32_t expected)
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

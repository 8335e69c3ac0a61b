#pragma once
// Compression of single archive blocks: each block is compressed on its own,
// so a reader decompresses only the blocks it touches.
#include <cstdint>
#include <memory>
#include <vector>

namespace filedriver {

enum CompressionType : uint32_t {
    NullCompressionType = 0,  // blocks stored as they are
    ZlibCompressionType = 1,  // blocks deflated with zlib
};

class ABlockCompression {
public:
    virtual ~ABlockCompression() = default;
    // Compresses length bytes of source into target (resized to the result);
    // false when the compressor fails.
    virtual bool compress(const uint8_t* source, uint32_t length, std::vector<uint8_t>& target) = 0;
    // Decompresses a block that must give exactly expected bytes into target
    // (room for expected bytes); false when the data is damaged or gives more
    // or fewer bytes.
    virtual bool decompress(const uint8_t* source, uint32_t length, uint8_t* target,
                            uint32_t expected) = 0;
};

class NullCompression : public ABlockCompression {
public:
    bool compress(const uint8_t* source, uint32_t length, std::vector<uint8_t>& target) override;
    bool decompress(const uint8_t* source, uint32_t length, uint8_t* target,
                    uint32_t expected) override;
};

// Blocks in the zlib format: deflated whole with libdeflate at the given level
// (0 to 12, -1 for 6; each level at least as tight as zlib's of the same
// number, and far faster), inflated with libdeflate too, which reads any
// zlib stream; a block it refuses is judged by zlib. The compressor and the
// decompressors are kept between blocks, so one object serves one thread at
// a time.
class ZlibCompression : public ABlockCompression {
public:
    explicit ZlibCompression(int level = 9);
    static constexpr int highestLevel = 12;
    ~ZlibCompression() override;
    ZlibCompression(const ZlibCompression&) = delete;
    ZlibCompression& operator=(const ZlibCompression&) = delete;

    bool compress(const uint8_t* source, uint32_t length, std::vector<uint8_t>& target) override;
    bool decompress(const uint8_t* source, uint32_t length, uint8_t* target,
                    uint32_t expected) override;

private:
    // zlib's inflate: true when the stream gives exactly expected bytes.
    bool inflateExactly(const uint8_t* source, uint32_t length, uint8_t* target, uint32_t expected);

    struct Streams;
    int level;
    std::unique_ptr<Streams> streams;
};

// The compression of a type code (CompressionType); null for an unknown code.
std::unique_ptr<ABlockCompression> makeBlockCompression(uint32_t type, int level = 9);

}  // namespace filedriver

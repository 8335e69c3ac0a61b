#pragma once
// TTH link tables: a static hash table on disk that maps a key of small
// unsigned integer columns to one or more rows of small unsigned integer data
// columns. Written once in two passes (TthFileCreate.h), read-only afterwards
// (TthFile.h).
//
// File layout (integers little-endian unless said otherwise):
//
//   offset  size                   part
//   0       48                     header
//   48      65 x (k + d)           key column headers, then data column headers
//   SO      S x slotCount          slot area
//   CO      C x (chained rows + 1) chain area
//   WO      (4k + D) x worstCount  worst-case area
//
// Header: 0 magic 0x42423234 ("42BB") | 4 zero (4) | 8 zero (2) | 10 zero (2)
// | 12 k (1) | 13 d (2) | 15 signature modulus m (1) | 16 slot count (4)
// | 20 slot size S (4) | 24 chain item size C (4) | 28 longest chain in rows
// (4) | 32 worst-case rows (4) | 36 SO (4) | 40 CO (4) | 44 WO (4).
// CO and WO stay 0 until rows have been laid out and written.
//
// Column header (65 bytes): type code (1), name zero-padded to 64 bytes.
//
// D = sum of the data columns' byte widths, S = max(4, D + 1), C = D + 1.
// Packed key K = OR of (key value i << bit offset of key column i) in 64 bits
// (the bit offset is the sum of 8 x width of the key columns before it).
// Slot of a key = K mod slotCount; its 7-bit signature = K mod m.
// Data payload: the data columns in order, little-endian, in their widths (a
// 3-byte value is its low two bytes then its third byte), D bytes in all.
//
// Slot (S bytes), told apart by bit 7 of byte 0:
//   empty      FF FF FF FF, rest zero
//   chained    big-endian 0x80000000 + index of the first chain item, rest zero
//   single row byte 0 = signature (bit 7 clear), bytes 1..D = payload
// Chain item (C bytes): byte 0 = signature, bit 7 set on the first item of a
// chain only; bytes 1..D payload. The items of a chain are consecutive and
// sorted by signature; one extra item (bit 7 set, zero payload) closes the
// last chain.
// Worst-case item: the k key values as 32-bit integers, then the payload. Keys
// whose signature clashes with an earlier key of the same slot live here.
//
// The two link tables of an import:
//   "tie_2_m2d.tth": CATEGORY uchar key, PLOT ushort key, MEAT ushort key,
//                    UNILABEL 3uchar data
//   "tie_2_d2m.tth": UNILABEL 3uchar key, CATEGORY uchar key,
//                    PLOT ushort data, MEAT ushort data
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tie_engine {

// Column type codes and their stored widths.
enum TthType : int32_t {
    tth_char = 1,    // 1 byte, values below 0x80
    tth_uchar = 2,   // 1 byte, below 0x100
    tth_short = 3,   // 2 bytes, below 0x8000
    tth_ushort = 4,  // 2 bytes, below 0x10000
    tth_3uchar = 6,  // 3 bytes, below 0x1000000
    tth_int = 7,     // 4 bytes
    tth_uint = 8,    // 4 bytes
};

// One column as given to the writer: name (at most 63 characters are
// stored), type code, key flag (true = key column, false = data column).
struct TthColumn {
    std::string name;
    int32_t type = tth_uint;
    bool key = false;
};

using TthValues = std::span<const uint32_t>;
using TthRow = std::vector<uint32_t>;

inline constexpr uint32_t tthMagic = 0x42423234;
inline constexpr uint32_t tthHeaderSize = 48;
inline constexpr uint32_t tthColumnHeaderSize = 65;
inline constexpr uint32_t tthEmptySlot = 0xFFFFFFFFu;

// True for the supported type codes.
bool tthTypeSupported(int32_t type);
// Stored width in bytes (0 for an unsupported type).
uint32_t tthTypeWidth(int32_t type);
// Largest value + 1, 0 when every 32-bit value fits.
uint64_t tthTypeLimit(int32_t type);
// "tth_char" ... "tth_uint".
const char* tthTypeName(int32_t type);

// The column set of "tie_2_m2d.tth" and "tie_2_d2m.tth".
std::vector<TthColumn> linkM2dColumns();
std::vector<TthColumn> linkD2mColumns();

// The header as stored at offset 0.
struct TthHeader {
    uint8_t keyCount = 0;
    uint16_t dataCount = 0;
    uint8_t modulus = 0;
    uint32_t slotCount = 0;
    uint32_t slotSize = 0;
    uint32_t chainItemSize = 0;
    uint32_t longestChain = 0;
    uint32_t worstCount = 0;
    uint32_t slotOffset = 0;
    uint32_t chainOffset = 0;
    uint32_t worstOffset = 0;

    void store(uint8_t bytes[tthHeaderSize]) const;
    // False when the magic is wrong.
    bool load(const uint8_t bytes[tthHeaderSize]);
};

// K mod d by multiplication (d fixed, not 0): the slot and the signature of
// every row are computed this way.
class TthModulo {
public:
    TthModulo() = default;
    explicit TthModulo(uint32_t d) : divisor(d), inverse(d == 0 ? 0 : ~uint64_t(0) / d) {}
    uint32_t operator()(uint64_t k) const {
        __extension__ typedef unsigned __int128 wide;
        uint64_t q = uint64_t((wide(k) * inverse) >> 64);
        uint64_t r = k - q * divisor;
        while (r >= divisor)
            r -= divisor;
        return uint32_t(r);
    }

private:
    uint64_t divisor = 1;
    uint64_t inverse = ~uint64_t(0);
};

// The column packer: splits the columns into key and data columns, packs
// keys and payloads, and unpacks payloads.
class TthParserInt {
public:
    TthParserInt() = default;
    // Types must already be checked (tthTypeSupported).
    explicit TthParserInt(const std::vector<TthColumn>& columns);

    const std::vector<TthColumn>& keyColumns() const { return keys; }
    const std::vector<TthColumn>& dataColumns() const { return data; }
    size_t keyCount() const { return keys.size(); }
    size_t dataCount() const { return data.size(); }
    // D: bytes of one payload.
    uint32_t payloadSize() const { return payloadBytes; }

    // K of the key values (count = keyCount, unchecked).
    uint64_t packKey(TthValues values) const;
    // True when the packed key keeps every key column whole (at most 64 bits
    // of key columns), so that unpackKey gives the values back.
    bool keyUnpacks() const { return keyBits <= 64; }
    // The key values of K (count = keyCount); only when keyUnpacks().
    void unpackKey(uint64_t k, uint32_t* values) const;
    // Index of the first key value at or above its column's limit, or -1.
    int firstKeyOverLimit(TthValues values) const;
    // Writes the payload (count = dataCount); a value at or above its
    // column's limit throws "TthFile::payloadWrite <type> exceeds".
    void payloadWrite(TthValues values, uint8_t* out) const;
    TthRow payloadRead(const uint8_t* in) const;

private:
    std::vector<TthColumn> keys;
    std::vector<TthColumn> data;
    std::vector<uint32_t> keyShift;
    uint32_t keyBits = 0;
    std::vector<uint64_t> keyLimit;   // 0: every 32-bit value fits
    std::vector<uint32_t> dataWidth;
    std::vector<uint64_t> dataLimit;
    uint32_t payloadBytes = 0;
};

// Common part of the writer and the reader.
class Tth {
public:
    virtual ~Tth() = default;
    const TthHeader& header() const { return hdr; }
    const TthParserInt& parser() const { return columns; }

protected:
    TthHeader hdr;
    TthParserInt columns;
};

}  // namespace tie_engine

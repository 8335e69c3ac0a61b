#pragma once
// Column classes of a relation file: each moves one attribute between a
// tie::atom and the bytes of a fixed record (and, for variable texts, the
// variable area).
//
// Column header (378 bytes, little-endian):
//   0 type (4): attribute type, _wstring stored as 14, _int3 as 15, _uint3 as 16
//   4 size (4): bytes in the fixed record     8 offset (4): byte offset in the record
//   12 flags (4): 1 legacy variable text, 2 user flag, 4 uniq (implicit row
//      number, no bytes), 8 variable text in the bit stream
//   16 name (64): narrow, zero-terminated    80 codec (41): narrow, zero-padded
//   121 zero (1)    122 user name (254): 127 wide units, zero-filled    376 zero (2)
//
// Fixed narrow texts are stored with every byte XOR-ed with scrambleNarrow,
// fixed and legacy variable wide texts with every unit XOR-ed with
// scrambleWide (the zero terminator included). Bit-stream texts are coded by
// their codec (compress.h) and not scrambled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tie/atom.h"
#include "tie/engine/compress.h"

namespace tie_engine {

inline constexpr uint8_t scrambleNarrow = 0xA7;
inline constexpr uint16_t scrambleWide = 0x5EA7;

enum columnFlags : uint32_t {
    flagLegacyVar = 1,
    flagUser = 2,
    flagUniq = 4,
    flagBitStream = 8,
};

inline constexpr uint32_t columnHeaderSize = 378;

struct columnHeader {
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t flags = 0;
    std::string name;
    std::string codec;
    std::u16string userName;

    void store(uint8_t bytes[columnHeaderSize]) const;
    void load(const uint8_t bytes[columnHeaderSize]);
    // The attribute type of values (14 -> 5, 15 -> 11, 16 -> 12).
    int valueType() const;
};

// The variable area while records are appended (legacy texts only): the
// bytes are appended and their offset from the area start returned.
class varSink {
public:
    virtual ~varSink() = default;
    virtual uint64_t appendBytes(const uint8_t* data, size_t length) = 0;
};

// The variable area while records are read (legacy texts only): `length`
// bytes at `offset` from the area start; false when they are not there.
class varSource {
public:
    virtual ~varSource() = default;
    virtual bool readBytes(uint64_t offset, uint32_t length, const uint8_t*& data) = 0;
};

// State shared by the columns of one cursor.
struct recordContext {
    uint32_t rowNumber = 0;
};

class colTTR {
public:
    colTTR(const columnHeader& header, recordContext& context);
    virtual ~colTTR() = default;

    // The output atom gets the column's value type.
    virtual void bindOutput(tie::atom* value);
    virtual void bindInput(const tie::atom* value) { in = value; }
    virtual void readRecord(const uint8_t* record) = 0;
    virtual void writeRecord(uint8_t* record) const = 0;
    // Takes the bound input (nothing bound: zero, empty or the row number).
    virtual void getValue(varSink& var) = 0;
    // Puts the column's value into the bound output atom.
    virtual void setValue(varSource& var) = 0;

    virtual bool isBitStream() const { return false; }
    virtual void compose(bitWriter&) {}
    virtual void parse(bitReader&) {}

    const columnHeader& header() const { return hdr; }

protected:
    // The bound input as an integer (null or unbound: 0); refuses texts and
    // values outside [low, high].
    int64_t inputInteger(const char* cls, int64_t low, int64_t high) const;
    // The bound input as wide / narrow text (null or unbound: empty); refuses numbers.
    std::u16string inputWide(const char* cls) const;
    std::string inputNarrow(const char* cls) const;

    columnHeader hdr;
    recordContext& ctx;
    const tie::atom* in = nullptr;
    tie::atom* out = nullptr;
};

// The column object for a header (the first matching kind); null for types
// outside 1..16. Bit-stream columns use `codec`.
std::unique_ptr<colTTR> makeColumn(const columnHeader& header, recordContext& context, ACompress* codec);

}  // namespace tie_engine

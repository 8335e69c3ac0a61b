/*
 * Encodes the fixed parts of a TTH table that the writer and the reader share: column types with
 * their widths and value limits, the 48-byte header, and the split of columns into key and data
 * columns. TthParserInt is built once from the column list. Its key shifts turn key values into
 * the packed key, from which both the slot and the signature are computed, and its data widths lay
 * out the payload carried by slots, chain items and worst-case items. Every multi-byte integer is
 * written byte by byte, little-endian, so the host's byte order does not matter.
 */
#include "tie_driver/Tth.h"

#include <cstring>

#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace tie_engine {

namespace {

void putU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
uint32_t getU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Support rests on tthTypeWidth alone: a code added there becomes supported even without an entry
// in tthTypeLimit, where it would then count as unlimited.
bool tthTypeSupported(int32_t type) { return tthTypeWidth(type) != 0; }

uint32_t tthTypeWidth(int32_t type) {
    switch (type) {
    case tth_char:
    case tth_uchar: return 1;
    case tth_short:
    case tth_ushort: return 2;
    case tth_3uchar: return 3;
    case tth_int:
    case tth_uint: return 4;
    default: return 0;
    }
}

// The 4-byte types return 0, which callers read as no limit because every 32-bit value fits; an
// unknown code also gives 0.
uint64_t tthTypeLimit(int32_t type) {
    switch (type) {
    case tth_char: return 0x80;
    case tth_uchar: return 0x100;
    case tth_short: return 0x8000;
    case tth_ushort: return 0x10000;
    case tth_3uchar: return 0x1000000;
    default: return 0;
    }
}

const char* tthTypeName(int32_t type) {
    switch (type) {
    case tth_char: return "tth_char";
    case tth_uchar: return "tth_uchar";
    case tth_short: return "tth_short";
    case tth_ushort: return "tth_ushort";
    case tth_3uchar: return "tth_3uchar";
    case tth_int: return "tth_int";
    case tth_uint: return "tth_uint";
    default: return "tth_unknown";
    }
}

std::vector<TthColumn> linkM2dColumns() {
    return {{"CATEGORY", tth_uchar, true},
            {"PLOT", tth_ushort, true},
            {"MEAT", tth_ushort, true},
            {"UNILABEL", tth_3uchar, false}};
}

std::vector<TthColumn> linkD2mColumns() {
    return {{"UNILABEL", tth_3uchar, true},
            {"CATEGORY", tth_uchar, true},
            {"PLOT", tth_ushort, false},
            {"MEAT", tth_ushort, false}};
}

void TthHeader::store(uint8_t b[tthHeaderSize]) const {
    // Bytes 4 to 11 are never filled in, so they stay zero from this clear.
    std::memset(b, 0, tthHeaderSize);
    putU32(b, tthMagic);
    b[12] = keyCount;
    putU16(b + 13, dataCount);
    b[15] = modulus;
    putU32(b + 16, slotCount);
    putU32(b + 20, slotSize);
    putU32(b + 24, chainItemSize);
    putU32(b + 28, longestChain);
    putU32(b + 32, worstCount);
    putU32(b + 36, slotOffset);
    putU32(b + 40, chainOffset);
    putU32(b + 44, worstOffset);
}

bool TthHeader::load(const uint8_t b[tthHeaderSize]) {
    // Only the magic is checked here; the sizes and offsets are taken as they are, for the caller
    // to check.
    if (getU32(b) != tthMagic)
        return false;
    keyCount = b[12];
    dataCount = uint16_t(getU16(b + 13));
    modulus = b[15];
    slotCount = getU32(b + 16);
    slotSize = getU32(b + 20);
    chainItemSize = getU32(b + 24);
    longestChain = getU32(b + 28);
    worstCount = getU32(b + 32);
    slotOffset = getU32(b + 36);
    chainOffset = getU32(b + 40);
    worstOffset = getU32(b + 44);
    return true;
}

// Key columns keep their relative order, and each one starts where the previous key column's bits
// end. For the m2d set, CATEGORY sits at bit 0, PLOT at bit 8 and MEAT at bit 24, and keyBits ends
// at 40; UNILABEL is the only data column, so the payload is 3 bytes.
TthParserInt::TthParserInt(const std::vector<TthColumn>& all) {
    uint32_t bits = 0;
    for (const TthColumn& c : all) {
        if (c.key) {
            keys.push_back(c);
            keyShift.push_back(bits);
            keyLimit.push_back(tthTypeLimit(c.type));
            bits += 8 * tthTypeWidth(c.type);
        } else {
            data.push_back(c);
            dataWidth.push_back(tthTypeWidth(c.type));
            dataLimit.push_back(tthTypeLimit(c.type));
            payloadBytes += tthTypeWidth(c.type);
        }
    }
    keyBits = bits;
}

void TthParserInt::unpackKey(uint64_t k, uint32_t* values) const {
    for (size_t i = 0; i < keys.size(); ++i) {
        uint32_t width = 8 * tthTypeWidth(keys[i].type);
        // Key widths are at most 32 bits, so the mask keeps the column's low bits, for example
        // 0xFFFF for a ushort key.
        uint64_t mask = width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
        values[i] = uint32_t((k >> keyShift[i]) & mask);
    }
}

uint64_t TthParserInt::packKey(TthValues values) const {
    uint64_t k = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Columns past bit 63 add nothing to the packed key.
        if (keyShift[i] < 64)
            k |= uint64_t(values[i]) << keyShift[i];
    }
    return k;
}

int TthParserInt::firstKeyOverLimit(TthValues values) const {
    for (size_t i = 0; i < keys.size(); ++i) {
        // A limit of 0 means the column is unlimited, so it is skipped. The check matters because
        // packKey only ORs shifted values, and an oversized value would spill into the bits of the
        // next key column.
        if (keyLimit[i] != 0 && values[i] >= keyLimit[i])
            return int(i);
    }
    return -1;
}

void TthParserInt::payloadWrite(TthValues values, uint8_t* out) const {
    for (size_t i = 0; i < data.size(); ++i) {
        uint32_t v = values[i];
        if (dataLimit[i] != 0 && v >= dataLimit[i])
            ZARN_THROW("TthFile::payloadWrite %s exceeds", tthTypeName(data[i].type));
        // Each value is laid out low byte first in its column's width, so a 3uchar value 0x123456
        // becomes the bytes 56 34 12.
        for (uint32_t b = 0; b < dataWidth[i]; ++b)
            *out++ = uint8_t(v >> (8 * b));
    }
}

TthRow TthParserInt::payloadRead(const uint8_t* in) const {
    TthRow row(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < dataWidth[i]; ++b)
            v |= uint32_t(*in++) << (8 * b);
        row[i] = v;
    }
    return row;
}

}  // namespace tie_engine

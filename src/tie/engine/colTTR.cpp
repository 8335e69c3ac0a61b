/*
 * Turns the typed attributes of a fixed-length record into values and back. A columnHeader is
 * stored in and loaded from its fixed byte block, and makeColumn picks a column class from the
 * stored type and flags. On reading, readRecord (or parse, for bit-stream texts) fills the
 * column's own field from the record buffer, and setValue hands that field to the atom bound with
 * bindOutput. On writing, getValue checks and converts the input atom, and writeRecord (or
 * compose) stores it. Each column keeps one value between these calls, so each pair must run in
 * that order; variable texts live outside the record and pass through varSink and varSource.
 */
#include "tie/engine/colTTR.h"

#include <cstring>
#include <limits>

#include "tie/tieError.h"
#include "zarn/text.h"

namespace tie_engine {

using tie::atom;

namespace {

// Writes the low width bytes of v, least significant first; for example, width 2 and 0x1234 give
// 0x34 then 0x12. Higher bytes of v are dropped.
void putLE(uint8_t* p, uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Reverses putLE: reads width bytes least significant first into an unsigned value whose upper
// bytes stay zero.
uint64_t getLE(const uint8_t* p, unsigned width) {
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Treats the low bits of v as a two's-complement number: the mask keeps those bits, and the XOR
// followed by the subtraction turns the sign bit into a negative weight. For bits 8, 0xFF gives
// 0x7F - 0x80 = -1, and 0x7F gives 0xFF - 0x80 = 127. bits must be at least 1.
int64_t signExtend(uint64_t v, unsigned bits) {
    if (bits >= 64)
        return int64_t(v);
    uint64_t sign = uint64_t(1) << (bits - 1);
    v &= (uint64_t(1) << bits) - 1;
    return int64_t((v ^ sign) - sign);
}

// The input values a value type accepts and the width it is stored in; isSigned decides whether
// readRecord sign-extends.
struct range {
    int64_t low;
    int64_t high;
    bool isSigned;
    unsigned bits;
};

// Limits per value type. Both 64-bit types share the signed int64_t range, and every type not
// listed gets the signed 32-bit range.
range rangeOf(int valueType) {
    switch (valueType) {
    case tie::_char: return {-128, 127, true, 8};
    case tie::_uchar: return {0, 255, false, 8};
    case tie::_short: return {-32768, 32767, true, 16};
    case tie::_ushort: return {0, 65535, false, 16};
    case tie::_int3: return {-(1 << 23), (1 << 23) - 1, true, 24};
    case tie::_uint3: return {0, (1 << 24) - 1, false, 24};
    case tie::_uint: return {0, 0xFFFFFFFFll, false, 32};
    case tie::_longlong:
    case tie::_ulonglong:
        return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), true, 64};
    default: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), true, 32};
    }
}

// Copies a fixed text field up to its first zero byte or max bytes, so a field filled to its end
// needs no terminator.
std::string cut(const char* bytes, size_t max) { return std::string(bytes, strnlen(bytes, max)); }

}  // namespace

// --- Column headers.

void columnHeader::store(uint8_t b[columnHeaderSize]) const {
    // The block is zeroed first, so the unused parts of the name, codec and user name fields read
    // back as terminators.
    std::memset(b, 0, columnHeaderSize);
    putLE(b, type, 4);
    putLE(b + 4, size, 4);
    putLE(b + 8, offset, 4);
    putLE(b + 12, flags, 4);
    // At most 63 name bytes go into the field at 16, which load reads as 64 bytes, so a zero
    // always remains at its end. The codec takes up to 41 bytes at 80, and the user name takes up
    // to 127 UTF-16 units at 122, two little-endian bytes each.
    std::memcpy(b + 16, name.data(), std::min<size_t>(name.size(), 63));
    std::memcpy(b + 80, codec.data(), std::min<size_t>(codec.size(), 41));
    for (size_t i = 0; i < userName.size() && i < 127; ++i)
        putLE(b + 122 + 2 * i, userName[i], 2);
}

void columnHeader::load(const uint8_t b[columnHeaderSize]) {
    type = uint32_t(getLE(b, 4));
    size = uint32_t(getLE(b + 4, 4));
    offset = uint32_t(getLE(b + 8, 4));
    flags = uint32_t(getLE(b + 12, 4));
    // Name and codec stop at their first zero byte or at the field's end; the user name stops at
    // its first zero unit or after 127 units.
    name = cut(reinterpret_cast<const char*>(b + 16), 64);
    codec = cut(reinterpret_cast<const char*>(b + 80), 41);
    userName.clear();
    for (size_t i = 0; i < 127; ++i) {
        char16_t u = char16_t(getLE(b + 122 + 2 * i, 2));
        if (u == 0)
            break;
        userName.push_back(u);
    }
}

// Maps a stored type to the type of value it yields. The indexed wide text reads as a plain wide
// text, and the two three-byte stored integers read as their 24-bit value types; any other type is
// its own value type.
int columnHeader::valueType() const {
    switch (type) {
    case tie::_wstringInd: return tie::_wstring;
    case tie::_storedInt3: return tie::_int3;
    case tie::_storedUint3: return tie::_uint3;
    default: return int(type);
    }
}

// --- Base.

colTTR::colTTR(const columnHeader& header, recordContext& context) : hdr(header), ctx(context) {}

// A null pointer unbinds the output, and every setValue here then does nothing.
void colTTR::bindOutput(atom* value) {
    out = value;
    if (out != nullptr)
        out->setType(hdr.valueType());
}

// Returns the input as an integer within low..high. No input or a null input gives 0, a double is
// cut toward zero by the cast, and other non-integer types throw. For a one-byte unsigned column,
// 255 passes and 300 throws.
int64_t colTTR::inputInteger(const char* cls, int64_t low, int64_t high) const {
    if (in == nullptr || in->isNull)
        return 0;
    if (!tie::isIntegerType(in->type) && in->type != tie::_double)
        TIE_THROW("%s::getValue attribute '%s' takes a number", cls, hdr.name.c_str());
    int64_t v = in->type == tie::_double ? int64_t(in->real()) : in->number;
    if (v < low || v > high)
        TIE_THROW("%s::getValue value %lld is out of the range of attribute '%s'", cls, (long long)v,
                  hdr.name.c_str());
    return v;
}

// Returns the input as a wide text, widening a narrow text with zarn::toWide. No input or a null
// input gives an empty text, and any non-text type throws.
std::u16string colTTR::inputWide(const char* cls) const {
    if (in == nullptr || in->isNull)
        return {};
    if (in->type == tie::_wstring || in->type == tie::_wstringInd)
        return in->wtext;
    if (in->type == tie::_string)
        return zarn::toWide(in->text);
    TIE_THROW("%s::getValue attribute '%s' takes a text", cls, hdr.name.c_str());
}

// The narrow counterpart of inputWide: a wide text is narrowed with zarn::toNarrow.
std::string colTTR::inputNarrow(const char* cls) const {
    if (in == nullptr || in->isNull)
        return {};
    if (in->type == tie::_string)
        return in->text;
    if (in->type == tie::_wstring || in->type == tie::_wstringInd)
        return zarn::toNarrow(in->wtext);
    TIE_THROW("%s::getValue attribute '%s' takes a text", cls, hdr.name.c_str());
}

// --- The implicit row number.

class colTTRuniq : public colTTR {
public:
    using colTTR::colTTR;
    // The row number is not stored in the record; setValue hands out the context's current row
    // number instead.
    void readRecord(const uint8_t*) override {}
    void writeRecord(uint8_t*) const override {}
    void getValue(varSink&) override {
        if (in == nullptr || in->isNull)
            return;
        int64_t v = in->number;
        // The input only serves as a check: an integer equal to the current row number passes and
        // is otherwise ignored, and anything else throws. A null input is accepted.
        if (!tie::isIntegerType(in->type) || v != int64_t(ctx.rowNumber))
            TIE_THROW("colTTRuniq::getValue supported input value (%u) differs from implicit row number (%u)",
                      unsigned(v), ctx.rowNumber);
    }
    void setValue(varSource&) override {
        if (out != nullptr)
            out->setInteger(ctx.rowNumber);
    }
};

// --- Integers.

class colTTRint : public colTTR {
public:
    // width is the field's byte count. The limits come from the value type and are narrowed below
    // when the field is smaller than the type.
    colTTRint(const columnHeader& h, recordContext& c, unsigned bytes = 4)
        : colTTR(h, c), width(bytes), limits(rangeOf(h.valueType())) {
        // A 4-byte field holds at most 32 bits whatever the type says.
        if (width * 8 < limits.bits) {
            // Bits and limits are recomputed from the field width; for example, a 2-byte signed
            // field gets -32768 .. 32767, and a 2-byte unsigned one gets 0 .. 65535.
            limits.bits = width * 8;
            limits.low = limits.isSigned ? -(int64_t(1) << (limits.bits - 1)) : 0;
            limits.high = limits.isSigned ? (int64_t(1) << (limits.bits - 1)) - 1
                                          : (int64_t(1) << limits.bits) - 1;
        }
    }
    // Signed types extend the top bit of the field: a 1-byte signed field holding 0xFF reads as
    // -1, while the same byte unsigned reads as 255.
    void readRecord(const uint8_t* record) override {
        uint64_t raw = getLE(record + hdr.offset, width);
        value = limits.isSigned ? signExtend(raw, width * 8) : int64_t(raw);
    }
    // putLE keeps only the low width bytes, so a negative value stores its two's-complement bytes,
    // which readRecord extends back.
    void writeRecord(uint8_t* record) const override { putLE(record + hdr.offset, uint64_t(value), width); }
    // This range check is what keeps a value inside its field, since writeRecord silently drops
    // higher bytes.
    void getValue(varSink&) override { value = inputInteger("colTTRint", limits.low, limits.high); }
    void setValue(varSource&) override {
        if (out != nullptr)
            out->setInteger(value);
    }

protected:
    unsigned width;
    range limits;
    int64_t value = 0;
};

class colTTRchar : public colTTRint {
public:
    colTTRchar(const columnHeader& h, recordContext& c) : colTTRint(h, c, 1) {}
};
class colTTRuchar : public colTTRint {
public:
    colTTRuchar(const columnHeader& h, recordContext& c) : colTTRint(h, c, 1) {}
};
class colTTRshort : public colTTRint {
public:
    colTTRshort(const columnHeader& h, recordContext& c) : colTTRint(h, c, 2) {}
};
class colTTRushort : public colTTRint {
public:
    colTTRushort(const columnHeader& h, recordContext& c) : colTTRint(h, c, 2) {}
};

// Three bytes: the low 16 bits, then the high 8; the signed form extends bit 23.
class colTTRcompressed3byte : public colTTRint {
public:
    // Three-byte fields reuse the shared little-endian code with width 3. Signed values are
    // extended from bit 23, so 0x800000 reads as -8388608.
    colTTRcompressed3byte(const columnHeader& h, recordContext& c) : colTTRint(h, c, 3) {}
};

class colTTRlonglong : public colTTR {
public:
    using colTTR::colTTR;
    // Both 64-bit types use the full signed int64_t range and store the value's eight bytes
    // unchanged.
    void readRecord(const uint8_t* record) override { value = int64_t(getLE(record + hdr.offset, 8)); }
    void writeRecord(uint8_t* record) const override { putLE(record + hdr.offset, uint64_t(value), 8); }
    void getValue(varSink&) override {
        value = inputInteger("colTTRlonglong", std::numeric_limits<int64_t>::min(),
                             std::numeric_limits<int64_t>::max());
    }
    void setValue(varSource&) override {
        if (out != nullptr)
            out->setInteger(value);
    }

private:
    int64_t value = 0;
};

class colTTRdouble : public colTTR {
public:
    using colTTR::colTTR;
    // The double is kept as its raw 8-byte pattern, so reading and writing never round it.
    void readRecord(const uint8_t* record) override { bits = getLE(record + hdr.offset, 8); }
    void writeRecord(uint8_t* record) const override { putLE(record + hdr.offset, bits, 8); }
    void getValue(varSink&) override {
        // An absent or null input stores the bit pattern of 0.0; integer inputs are converted
        // through asDouble.
        double v = 0;
        if (in != nullptr && !in->isNull) {
            if (!tie::isIntegerType(in->type) && in->type != tie::_double)
                TIE_THROW("colTTRdouble::getValue attribute '%s' takes a number", hdr.name.c_str());
            v = in->asDouble();
        }
        bits = std::bit_cast<uint64_t>(v);
    }
    void setValue(varSource&) override {
        if (out != nullptr)
            out->setDouble(std::bit_cast<double>(bits));
    }

private:
    uint64_t bits = 0;
};

// --- Fixed texts.

class colTTRstring : public colTTR {
public:
    using colTTR::colTTR;
    // Each byte is unscrambled by XOR with scrambleNarrow. The text ends at the first byte that
    // unscrambles to zero, or after hdr.size bytes.
    void readRecord(const uint8_t* record) override {
        text.clear();
        const uint8_t* p = record + hdr.offset;
        for (uint32_t i = 0; i < hdr.size; ++i) {
            char c = char(p[i] ^ scrambleNarrow);
            if (c == 0)
                break;
            text.push_back(c);
        }
    }
    // Every byte of the field is written, first the text and then zeros, each XORed with
    // scrambleNarrow, so no tail of an older value survives. A text of exactly hdr.size bytes
    // fills the field with no terminator.
    void writeRecord(uint8_t* record) const override {
        uint8_t* p = record + hdr.offset;
        for (uint32_t i = 0; i < hdr.size; ++i)
            p[i] = uint8_t((i < text.size() ? uint8_t(text[i]) : 0) ^ scrambleNarrow);
    }
    // Texts up to hdr.size bytes are accepted; longer ones throw.
    void getValue(varSink&) override {
        text = inputNarrow("colTTRstring");
        if (text.size() > hdr.size)
            TIE_THROW("colTTRstring::getValue value exceeding (%u >= %u)", unsigned(text.size()), hdr.size + 1);
    }
    void setValue(varSource&) override {
        if (out != nullptr) {
            out->text = text;
            out->isNull = false;
        }
    }

private:
    std::string text;
};

// Wide fixed texts: L = size / 2 units. The indexed form (stored type 14)
// always keeps a zero unit, so it takes fewer than L units; the older form
// (type 5) may fill all L.
class colTTRwstringBase : public colTTR {
public:
    // units is the field size in UTF-16 units (size / 2); terminated selects the rule that a zero
    // unit must still fit.
    colTTRwstringBase(const columnHeader& h, recordContext& c, bool terminated, const char* name)
        : colTTR(h, c), units(h.size / 2), needsZero(terminated), cls(name) {}
    void readRecord(const uint8_t* record) override {
        text.clear();
        const uint8_t* p = record + hdr.offset;
        for (uint32_t i = 0; i < units; ++i) {
            // Each unit is a little-endian pair XORed with scrambleWide; reading stops at the
            // first unit that unscrambles to zero.
            char16_t u = char16_t(getLE(p + 2 * i, 2) ^ scrambleWide);
            if (u == 0)
                break;
            text.push_back(u);
        }
    }
    void writeRecord(uint8_t* record) const override {
        uint8_t* p = record + hdr.offset;
        for (uint32_t i = 0; i < units; ++i)
            putLE(p + 2 * i, uint16_t((i < text.size() ? text[i] : 0) ^ scrambleWide), 2);
    }
    void getValue(varSink&) override {
        text = inputWide(cls);
        // With size 20, units is 10: the indexed form accepts at most 9 units, and the older form
        // accepts 10.
        if (needsZero && text.size() >= units)
            TIE_THROW("%s::getValue value exceeding (%u >= %u)", cls, unsigned(text.size()), units);
        if (!needsZero && text.size() > units)
            TIE_THROW("%s::getValue value exceeding (%u >= %u)", cls, unsigned(text.size()), units + 1);
    }
    void setValue(varSource&) override {
        if (out != nullptr) {
            out->wtext = text;
            out->isNull = false;
        }
    }

private:
    uint32_t units;
    bool needsZero;
    const char* cls;
    std::u16string text;
};

class colTTRwstring : public colTTRwstringBase {
public:
    colTTRwstring(const columnHeader& h, recordContext& c) : colTTRwstringBase(h, c, false, "colTTRwstring") {}
};

class colTTRwstringInd : public colTTRwstringBase {
public:
    colTTRwstringInd(const columnHeader& h, recordContext& c)
        : colTTRwstringBase(h, c, true, "colTTRwstringInd") {}
};

// --- Legacy variable texts: 4-byte offset from the variable area start and
// 2-byte length in bytes; the scrambled text, without terminator, lives there.

class colTTRvar : public colTTR {
public:
    // The record field holds only a 4-byte offset and a 2-byte byte length; the text itself sits
    // in the variable area reached through varSink and varSource.
    colTTRvar(const columnHeader& h, recordContext& c, bool isWide, const char* name)
        : colTTR(h, c), wide(isWide), cls(name) {}
    void readRecord(const uint8_t* record) override {
        offset = uint32_t(getLE(record + hdr.offset, 4));
        length = uint16_t(getLE(record + hdr.offset + 4, 2));
    }
    void writeRecord(uint8_t* record) const override {
        putLE(record + hdr.offset, offset, 4);
        putLE(record + hdr.offset + 4, length, 2);
    }
    void getValue(varSink& var) override {
        std::vector<uint8_t> bytes;
        if (wide) {
            std::u16string text = inputWide(cls);
            // Wide texts are stored as scrambled little-endian unit pairs, so the byte length is
            // twice the unit count, and a wide text can have at most 32767 units.
            for (char16_t u : text) {
                uint16_t s = uint16_t(u ^ scrambleWide);
                bytes.push_back(uint8_t(s));
                bytes.push_back(uint8_t(s >> 8));
            }
        } else {
            for (char c : inputNarrow(cls))
                bytes.push_back(uint8_t(c) ^ scrambleNarrow);
        }
        // The length must fit the 2-byte field and the offset from appendBytes must fit the 4-byte
        // field. Either failure throws before offset and length change.
        if (bytes.size() > 0xFFFF)
            TIE_THROW("%s::getValue length of variable string exceeds 'unsigned short' limit", cls);
        uint64_t at = var.appendBytes(bytes.data(), bytes.size());
        if (at > 0xFFFFFFFFu)
            TIE_THROW("%s::getValue cannot compose", cls);
        offset = uint32_t(at);
        length = uint16_t(bytes.size());
    }
    void setValue(varSource& var) override {
        if (out == nullptr)
            return;
        const uint8_t* data = nullptr;
        // readBytes yields a pointer to length bytes at offset. A false return throws and leaves
        // the output untouched.
        if (!var.readBytes(offset, length, data))
            TIE_THROW("%s::setValue cannot parse", cls);
        out->isNull = false;
        if (wide) {
            out->wtext.clear();
            // Units are read in byte pairs; an odd final byte is skipped.
            for (uint32_t i = 0; i + 1 < length; i += 2)
                out->wtext.push_back(char16_t(getLE(data + i, 2) ^ scrambleWide));
        } else {
            out->text.clear();
            for (uint32_t i = 0; i < length; ++i)
                out->text.push_back(char(data[i] ^ scrambleNarrow));
        }
    }

private:
    bool wide;
    const char* cls;
    uint32_t offset = 0;
    uint16_t length = 0;
};

class colTTRstringVar : public colTTRvar {
public:
    colTTRstringVar(const columnHeader& h, recordContext& c) : colTTRvar(h, c, false, "colTTRstringVar") {}
};
class colTTRwstringVar : public colTTRvar {
public:
    colTTRwstringVar(const columnHeader& h, recordContext& c) : colTTRvar(h, c, true, "colTTRwstringVar") {}
};
class colTTRwstringVarInd : public colTTRvar {
public:
    colTTRwstringVarInd(const columnHeader& h, recordContext& c)
        : colTTRvar(h, c, true, "colTTRwstringVarInd") {}
};

// --- Bit-stream texts: 6 reserved bytes; the text is coded in the record's
// part of the bit stream. Narrow texts go through the codec byte by byte.

class colTTRCommon : public colTTR {
public:
    // coder is called on every compose and parse, so the codec passed in must stay alive while
    // they run.
    colTTRCommon(const columnHeader& h, recordContext& c, ACompress* codec) : colTTR(h, c), coder(codec) {}
    // The record only reserves space for these columns. Their contents travel through compose and
    // parse on the bit stream, so both record methods do nothing.
    void readRecord(const uint8_t*) override {}
    void writeRecord(uint8_t*) const override {}
    bool isBitStream() const override { return true; }
    void compose(bitWriter& stream) override { coder->encode(stream, source); }
    void parse(bitReader& stream) override { coder->decode(stream, text); }

protected:
    ACompress* coder;
    std::u16string text;
    // Because source is a view, the input atom's text, or `text`, must stay unchanged from
    // getValue until compose reads it.
    std::u16string_view source;  // the text to code: an input's own text or `text`
};

class colTTRCommonWstring : public colTTRCommon {
public:
    using colTTRCommon::colTTRCommon;
    // A wide text input is coded straight from the input atom without a copy; any other input is
    // converted into `text` first.
    void getValue(varSink&) override {
        if (in != nullptr && !in->isNull && (in->type == tie::_wstring || in->type == tie::_wstringInd)) {
            source = in->wtext;
            return;
        }
        text = inputWide("colTTRCommonWstring");
        source = text;
    }
    void setValue(varSource&) override {
        if (out != nullptr) {
            // Swapping hands the decoded text over without copying, but it leaves `text` holding
            // the output's former wide text, so each parse serves a single setValue.
            out->wtext.swap(text);
            out->isNull = false;
        }
    }
};

class colTTRCommonString : public colTTRCommon {
public:
    using colTTRCommon::colTTRCommon;
    // Each narrow byte becomes one unit from 0 to 255 for the codec.
    void getValue(varSink&) override {
        std::string narrow = inputNarrow("colTTRCommonString");
        text.assign(narrow.begin(), narrow.end());
        // Where char is signed, the assignment above sign-extends, so byte 0xE9 becomes 0xFFE9;
        // casting through uint8_t brings it back to 0x00E9.
        for (char16_t& u : text)
            u = char16_t(uint8_t(u));
        source = text;
    }
    void setValue(varSource&) override {
        if (out != nullptr) {
            // Each decoded unit is cut back to its low byte.
            out->text.assign(text.size(), 0);
            for (size_t i = 0; i < text.size(); ++i)
                out->text[i] = char(text[i]);
            out->isNull = false;
        }
    }
};

// Returns nullptr for a stored type outside 1..16. The unique-row flag wins over any type. For
// texts, the bit-stream flag is tested before the legacy-variable flag, and plain wide texts
// (_wstring) have no bit-stream form here.
std::unique_ptr<colTTR> makeColumn(const columnHeader& h, recordContext& c, ACompress* codec) {
    const uint32_t t = h.type;
    if (t < 1 || t > 16)
        return nullptr;
    if (h.flags & flagUniq)
        return std::make_unique<colTTRuniq>(h, c);
    switch (t) {
    case tie::_longlong:
    case tie::_ulonglong: return std::make_unique<colTTRlonglong>(h, c);
    case tie::_double: return std::make_unique<colTTRdouble>(h, c);
    case tie::_string:
        if (h.flags & flagBitStream)
            return std::make_unique<colTTRCommonString>(h, c, codec);
        if (h.flags & flagLegacyVar)
            return std::make_unique<colTTRstringVar>(h, c);
        return std::make_unique<colTTRstring>(h, c);
    case tie::_wstring:
        if (h.flags & flagLegacyVar)
            return std::make_unique<colTTRwstringVar>(h, c);
        return std::make_unique<colTTRwstring>(h, c);
    case tie::_short: return std::make_unique<colTTRshort>(h, c);
    case tie::_ushort: return std::make_unique<colTTRushort>(h, c);
    case tie::_char: return std::make_unique<colTTRchar>(h, c);
    case tie::_uchar: return std::make_unique<colTTRuchar>(h, c);
    case tie::_wstringInd:
        if (h.flags & flagBitStream)
            return std::make_unique<colTTRCommonWstring>(h, c, codec);
        if (h.flags & flagLegacyVar)
            return std::make_unique<colTTRwstringVarInd>(h, c);
        return std::make_unique<colTTRwstringInd>(h, c);
    case tie::_storedInt3:
    case tie::_storedUint3: return std::make_unique<colTTRcompressed3byte>(h, c);
    // Remaining types in range, including those with no case of their own, get a 4-byte integer
    // column with the limits of their value type.
    default: return std::make_unique<colTTRint>(h, c);
    }
}

}  // namespace tie_engine

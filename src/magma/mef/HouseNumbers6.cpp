/*
 * Converts house-number values between text and the file's compact forms, and packs the two text
 * offsets of a link reference. plainNumber classes each value into a size code. The codes of a
 * group go into a flags byte first, and the values follow, each as a fixed-width number or as
 * zero-terminated UTF-8 text. Reading takes the codes from the flags byte and turns numbers back
 * into decimal text. writeModelHouse decodes the model's byte form before writing it.
 */
#include "magma/mef/HouseNumbers6.h"

#include "magma/mef/CoordinateWidth6.h"

namespace magma {

int64_t plainNumber(std::u16string_view text, int64_t limit) {
    // Texts longer than 10 digits are rejected before parsing, which keeps v within int64 during
    // the loop; an empty text is not a number.
    if (text.empty() || text.size() > 10) return -1;
    // Only a single "0" may start with a zero; any longer text with a leading zero is reported as
    // not a number.
    if (text.size() > 1 && text[0] == u'0') return -1;
    int64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c - u'0');
    }
    return v < limit ? v : -1;
}

namespace {

int quadCode(const std::u16string& v) {
    if (v.empty()) return 0;
    // In quad values, codes 1 and 2 are numbers; anything that is not a plain number below 65536
    // becomes text code 3.
    int64_t n = plainNumber(v, 65536);
    if (n < 0) return 3;
    return n < 256 ? 1 : 2;
}

int pointCode(const std::u16string& v) {
    if (v.empty()) return 0;
    int64_t n = plainNumber(v, 16777216);
    if (n < 0) return 4;
    return n < 256 ? 1 : n < 65536 ? 2 : 3;
}

std::u16string numberText(uint32_t v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

void writeValue(ByteWriter& out, int code, const std::u16string& v, bool textCode4) {
    if (code == 0) return;
    // textCode4 selects the point numbering, where 4 is text and 3 is a 3-byte number; in the quad
    // numbering, 3 is text.
    if ((textCode4 && code == 4) || (!textCode4 && code == 3)) {
        out.utf8z(v);
        return;
    }
    // Only numeric codes reach this line, and they come from the same plainNumber test, so the
    // value fits the width its code was chosen for.
    uint32_t n = uint32_t(plainNumber(v, 16777216));
    if (code == 1) out.u8(n);
    else if (code == 2) out.u16(n);
    else out.u24(n);
}

std::u16string readValue(ByteReader& in, int code, bool textCode4) {
    if (code == 0) return {};
    if ((textCode4 && code == 4) || (!textCode4 && code == 3)) return in.utf8z();
    if (code == 1) return numberText(in.u8());
    if (code == 2) return numberText(in.u16());
    if (code == 3) return numberText(in.u24());
    ByteReader::fail("bad house number code");
}

}  // namespace

void writeHouseQuad(ByteWriter& out, const HouseQuadBase& quad) {
    int codes[4];
    uint32_t flags = 0;
    for (int i = 0; i < 4; ++i) {
        codes[i] = quadCode(quad.values[i]);
        // Value i takes bits 7-2i and 6-2i; for example, codes {1, 0, 3, 2} give flags 64 + 12 + 2
        // = 78.
        flags |= uint32_t(codes[i]) << (6 - 2 * i);
    }
    out.u8(flags);
    for (int i = 0; i < 4; ++i) writeValue(out, codes[i], quad.values[i], false);
}

HouseQuadBase readHouseQuad(ByteReader& in) {
    HouseQuadBase q;
    uint32_t flags = in.u8();
    for (int i = 0; i < 4; ++i)
        q.values[i] = readValue(in, int((flags >> (6 - 2 * i)) & 3), false);
    return q;
}

void writeHousePoints(ByteWriter& out, const HousePointBase& house) {
    out.packedLong(uint32_t(house.points.size()));
    for (const auto& p : house.points) {
        int a = pointCode(p.values[0]), b = pointCode(p.values[1]);
        out.u8(uint32_t(a << 3 | b));
        // Positions are stored at resolution 8 in width 7 (28-bit parts), and readHousePoints
        // multiplies them back by 8, so x = 13 becomes cell 2 and reads back as 16.
        encodePoint(out, 7, housePointCell(p.point.x), housePointCell(p.point.y));
        writeValue(out, a, p.values[0], true);
        writeValue(out, b, p.values[1], true);
    }
}

bool writeModelHouse(ByteWriter& out, int32_t format, const uint8_t* data, size_t size) {
    if (format == HouseBrblerel) {
        HouseQuadBase quad;
        if (!HouseQuadBase::decode(data, size, quad)) return false;
        writeHouseQuad(out, quad);
        return true;
    }
    if (format == HouseCoordinate) {
        HousePointBase points;
        if (!HousePointBase::decode(data, size, points)) return false;
        writeHousePoints(out, points);
        return true;
    }
    return false;
}

HousePointBase readHousePoints(ByteReader& in) {
    uint32_t count = in.packedLong();
    // Every point takes at least 8 bytes: a count beyond what is left is corrupt.
    if (count > in.remaining() / 8) ByteReader::fail("bad house point count");
    HousePointBase house;
    house.points.resize(count);
    for (auto& p : house.points) {
        uint32_t flags = in.u8();
        // The two codes use only 6 bits, so bit 6 or 7 can never be set by writeHousePoints.
        if (flags & 0xC0) ByteReader::fail("bad house number flags");
        int32_t cx, cy;
        decodePoint(in, 7, cx, cy);
        p.point.x = int32_t(uint32_t(cx) << 3);
        p.point.y = int32_t(uint32_t(cy) << 3);
        p.values[0] = readValue(in, int((flags >> 3) & 7), true);
        p.values[1] = readValue(in, int(flags & 7), true);
    }
    return house;
}

bool writeLinkCode(ByteWriter& out, uint32_t d, uint32_t t, int f) {
    const uint32_t none = noTextOffset;
    uint32_t base = 80u * uint32_t(f);
    auto head = [&](uint32_t c, uint32_t bits) { out.u8((base + 8 * c) | bits); };
    if (d == none && t == none) {
        head(0, 0);
    } else if (d == none && t < 2048) {
        // For f = 0, with d absent and t = 300, this writes 9 (case 1 with data 300 >> 8 = 1) and
        // then 44.
        head(1, t >> 8);
        out.u8(t & 0xFF);
    } else if (d == none) {
        head(2, 0);
        out.u8(t >> 8);
        out.u8(t & 0xFF);
    } else if (t == none && d < 8) {
        head(3, d);
    } else if (t == none && d < 2048) {
        head(4, d >> 8);
        out.u8(d & 0xFF);
    } else if (t == none) {
        head(5, 0);
        out.u8(d >> 8);
        out.u8(d & 0xFF);
    } else if (d < 16 && t < 128) {
        // For d = 5 and t = 3 this writes 50 and then 131; the top bit of the second byte carries
        // the low bit of d.
        head(6, d >> 1);
        out.u8((d << 7 | t) & 0xFF);
    } else if (d < 128 && t < 4096) {
        head(7, d >> 4);
        out.u8((d << 4 | t >> 8) & 0xFF);
        out.u8(t & 0xFF);
    } else if (d < 256 && t < 2048) {
        head(8, d >> 5);
        out.u8((d << 3 | t >> 8) & 0xFF);
        out.u8(t & 0xFF);
    } else if (d < 4096 && t < 32768) {
        head(9, d >> 9);
        out.u8((d >> 1) & 0xFF);
        out.u8((d << 7 | t >> 8) & 0xFF);
        out.u8(t & 0xFF);
    } else {
        return false;
    }
    return true;
}

LinkCode6 readLinkCode(ByteReader& in) {
    uint32_t b0 = in.u8();
    LinkCode6 c;
    // The house format is at most 2, so a first byte of 240 (80 * 3) or more is not valid.
    if (b0 >= 240) ByteReader::fail("bad link reference code");
    c.houseFormat = int(b0 / 80);
    // kase ranges from 0 to 9; the default branch below handles case 9.
    uint32_t kase = (b0 % 80) / 8, data = b0 & 7;
    switch (kase) {
    case 0:
        break;
    case 1:
        c.first = data << 8 | in.u8();
        break;
    case 2: {
        uint32_t hi = in.u8();
        c.first = hi << 8 | in.u8();
        break;
    }
    case 3:
        c.second = data;
        break;
    case 4:
        c.second = data << 8 | in.u8();
        break;
    case 5: {
        uint32_t hi = in.u8();
        c.second = hi << 8 | in.u8();
        break;
    }
    case 6: {
        uint32_t b1 = in.u8();
        c.second = data << 1 | b1 >> 7;
        c.first = b1 & 0x7F;
        break;
    }
    case 7: {
        uint32_t b1 = in.u8(), b2 = in.u8();
        c.second = data << 4 | b1 >> 4;
        c.first = (b1 & 0xF) << 8 | b2;
        break;
    }
    case 8: {
        uint32_t b1 = in.u8(), b2 = in.u8();
        c.second = data << 5 | b1 >> 3;
        c.first = (b1 & 7) << 8 | b2;
        break;
    }
    default: {
        uint32_t b1 = in.u8(), b2 = in.u8(), b3 = in.u8();
        c.second = data << 9 | b1 << 1 | b2 >> 7;
        c.first = (b2 & 0x7F) << 8 | b3;
        break;
    }
    }
    return c;
}

}  // namespace magma

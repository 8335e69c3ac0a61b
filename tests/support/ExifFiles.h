#pragma once
// A small writer of JPEG files with an EXIF block, for tests that need
// blocks no camera writes: any tag of any format in IFD0, the GPS directory
// or the interoperability directory, in either byte order.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace exif_files {

enum Format : uint16_t {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    Undefined = 7,
    SRational = 10,
};

struct Tag {
    uint16_t tag;
    uint16_t format;
    uint32_t count;
    std::string value;  // the value bytes, already in the block's byte order
};

struct Ratio {
    uint32_t numerator;
    uint32_t denominator;
};

class ExifBlock {
public:
    explicit ExifBlock(bool bigEndian = false) : big(bigEndian) {}

    std::string u16(uint32_t v) const { return big ? bytes({v >> 8, v}) : bytes({v, v >> 8}); }
    std::string u32(uint32_t v) const
    {
        return big ? bytes({v >> 24, v >> 16, v >> 8, v}) : bytes({v, v >> 8, v >> 16, v >> 24});
    }
    Tag ascii(uint16_t tag, const std::string& text) const
    {
        return {tag, Ascii, uint32_t(text.size() + 1), text + std::string(1, '\0')};
    }
    Tag rationals(uint16_t tag, std::vector<Ratio> values, uint16_t format = Rational) const
    {
        std::string v;
        for (const Ratio& r : values)
            v += u32(r.numerator) + u32(r.denominator);
        return {tag, format, uint32_t(values.size()), v};
    }
    // Latitude (tags 1, 2) or longitude (3, 4) as whole degrees, minutes and
    // a rational second.
    std::vector<Tag> coordinate(bool latitude, const std::string& reference, uint32_t d, uint32_t m,
                                Ratio s) const
    {
        uint16_t base = latitude ? 1 : 3;
        return {ascii(base, reference), rationals(uint16_t(base + 1), {{d, 1}, {m, 1}, s})};
    }

    std::vector<Tag> ifd0;
    std::vector<Tag> gps;      // written when not empty
    std::vector<Tag> interop;  // written when not empty (below an Exif IFD)

    // The block as it follows "Exif\0\0": TIFF header, then the directories.
    std::string tiff() const
    {
        std::vector<Tag> zero = ifd0, exif;
        const size_t header = 8;
        // Directory order: IFD0, Exif (when interop is set), GPS, interop.
        size_t at = header + sizeOf(zero, (gps.empty() ? 0 : 1) + (interop.empty() ? 0 : 1));
        size_t exifAt = at;
        if (!interop.empty()) {
            exif.push_back({0xA005, Long, 1, u32(0)});
            at += sizeOf(exif, 0);
        }
        size_t gpsAt = at;
        if (!gps.empty())
            at += sizeOf(gps, 0);
        size_t interopAt = at;
        if (!interop.empty()) {
            zero.push_back({0x8769, Long, 1, u32(uint32_t(exifAt))});
            exif[0].value = u32(uint32_t(interopAt));
        }
        if (!gps.empty())
            zero.push_back({0x8825, Long, 1, u32(uint32_t(gpsAt))});
        std::string out = big ? std::string("MM\0\x2a", 4) : std::string("II\x2a\0", 4);
        out += u32(header);
        out += directory(zero, header);
        if (!interop.empty())
            out += directory(exif, exifAt);
        if (!gps.empty())
            out += directory(gps, gpsAt);
        if (!interop.empty())
            out += directory(interop, interopAt);
        return out;
    }

private:
    static std::string bytes(std::initializer_list<uint32_t> values)
    {
        std::string s;
        for (uint32_t v : values)
            s += char(v & 0xFF);
        return s;
    }
    static size_t dataSize(const Tag& t) { return t.value.size() <= 4 ? 0 : (t.value.size() + 1) / 2 * 2; }
    static size_t sizeOf(const std::vector<Tag>& tags, size_t extra)
    {
        size_t n = 2 + 12 * (tags.size() + extra) + 4;
        for (const Tag& t : tags)
            n += dataSize(t);
        return n;
    }
    std::string directory(std::vector<Tag> tags, size_t offset) const
    {
        std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
        std::string head = u16(uint16_t(tags.size())), data;
        size_t dataAt = offset + 2 + 12 * tags.size() + 4;
        for (const Tag& t : tags) {
            head += u16(t.tag) + u16(t.format) + u32(t.count);
            if (t.value.size() <= 4) {
                head += t.value + std::string(4 - t.value.size(), '\0');
            } else {
                head += u32(uint32_t(dataAt + data.size()));
                data += t.value + std::string(dataSize(t) - t.value.size(), '\0');
            }
        }
        return head + u32(0) + data;
    }

    bool big;
};

// A segment: FF, the marker, the big-endian length, the payload.
inline std::string segment(uint8_t marker, const std::string& payload)
{
    size_t length = payload.size() + 2;
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + payload;
}

// SOI, the given segments, then a start of scan with a few bytes and EOI.
inline std::string jpeg(const std::string& segments)
{
    return std::string("\xFF\xD8", 2) + segments + segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
           std::string("\x12\x34\xFF\xD9", 4);
}

inline std::string exifSegment(const ExifBlock& block)
{
    return segment(0xE1, std::string("Exif\0\0", 6) + block.tiff());
}

inline std::string jpeg(const ExifBlock& block)
{
    return jpeg(segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + exifSegment(block));
}

}  // namespace exif_files

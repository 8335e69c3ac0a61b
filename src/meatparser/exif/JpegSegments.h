#pragma once
// The EXIF block of a JPEG file, found by walking the file's segments
// without reading anything but segment headers and the block itself.
//
// A JPEG file is a sequence of segments:
//   FF D8                     start of image (SOI), the first two bytes
//   FF xx LL LL <LL-2 bytes>  a segment: marker xx, then a big-endian length
//                             LL that counts itself but not the marker
//   FF D0..D7, FF 01          stand-alone markers without a length
//   FF DA ...                 start of scan (SOS): compressed image data
//                             follows, no more metadata segments
//   FF D9                     end of image (EOI)
// Any number of FF fill bytes may precede a marker. The EXIF block is the
// payload of the first APP1 segment (marker E1) that starts with
// "Exif\0\0"; being one segment, it is at most 65533 bytes long.
//
// The walk checks every segment length against the file size before it
// moves on, stops at SOS or EOI, and gives up (no EXIF block) after 4096
// markers and fill bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace meatparser_private {

// Where the segment walk reads from: a file or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() = 0;
    // Up to length bytes from the offset; the number read.
    virtual uint32_t readAt(uint64_t offset, void* buffer, uint32_t length) = 0;
};

// Bytes in memory.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const uint8_t* bytes, size_t count) : data(bytes), length(count) {}
    uint64_t size() override { return length; }
    uint32_t readAt(uint64_t offset, void* buffer, uint32_t count) override;

private:
    const uint8_t* data;
    size_t length;
};

enum class JpegScan {
    Exif,        // the EXIF block was found
    NoExif,      // a well-formed start of a JPEG file without an EXIF block
    Unreadable,  // not a JPEG file, or a segment runs past the end of the file
};

// The payload of the EXIF segment, starting with "Exif\0\0" (on Exif only).
JpegScan findExifSegment(ByteSource& source, std::vector<uint8_t>& payload);

}  // namespace meatparser_private

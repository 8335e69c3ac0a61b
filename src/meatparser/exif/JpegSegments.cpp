#include "meatparser/exif/JpegSegments.h"

#include <algorithm>
#include <cstring>

namespace meatparser_private {

namespace {

constexpr uint8_t markerSoi = 0xD8;
constexpr uint8_t markerEoi = 0xD9;
constexpr uint8_t markerSos = 0xDA;
constexpr uint8_t markerApp1 = 0xE1;
constexpr uint8_t markerTem = 0x01;
constexpr uint8_t exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// Markers and fill bytes looked at before the walk gives up.
constexpr int maxSteps = 4096;

bool standAlone(uint8_t marker)
{
    return marker == markerTem || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

uint32_t MemoryByteSource::readAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (offset >= length)
        return 0;
    size_t n = std::min<size_t>(count, length - size_t(offset));
    std::memcpy(buffer, data + offset, n);
    return uint32_t(n);
}

JpegScan findExifSegment(ByteSource& source, std::vector<uint8_t>& payload)
{
    payload.clear();
    const uint64_t end = source.size();
    uint8_t head[4];
    if (source.readAt(0, head, 2) != 2 || head[0] != 0xFF || head[1] != markerSoi)
        return JpegScan::Unreadable;
    uint64_t at = 2;
    for (int steps = 0; steps < maxSteps; ++steps) {
        // FF, the marker code, and (for most markers) the segment length.
        uint32_t got = source.readAt(at, head, 4);
        if (got < 2 || head[0] != 0xFF)
            return JpegScan::Unreadable;
        uint8_t marker = head[1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == markerSos || marker == markerEoi)
            return JpegScan::NoExif;
        if (standAlone(marker)) {
            at += 2;
            continue;
        }
        if (got < 4)
            return JpegScan::Unreadable;
        uint32_t length = uint32_t(head[2]) << 8 | head[3];
        if (length < 2 || at + 2 + length > end)
            return JpegScan::Unreadable;
        uint32_t data = length - 2;
        if (marker == markerApp1 && data >= sizeof exifHeader) {
            payload.resize(data);
            if (source.readAt(at + 4, payload.data(), data) != data) {
                payload.clear();
                return JpegScan::Unreadable;
            }
            if (std::memcmp(payload.data(), exifHeader, sizeof exifHeader) == 0)
                return JpegScan::Exif;
            payload.clear();
        }
        at += 2 + length;
    }
    // Real files have a handful of segments before the image data; a file
    // made of endless tiny segments or fill bytes is not searched further.
    return JpegScan::NoExif;
}

}  // namespace meatparser_private

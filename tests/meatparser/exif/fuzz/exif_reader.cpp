// libFuzzer target: arbitrary bytes as a JPEG file through the segment walk,
// libexif and the tag extraction. The EXIF block found must be one segment's
// payload starting with "Exif\0\0", and a position must lie on the globe.
#include <cstdint>
#include <cstring>
#include <vector>

#include "meatparser/exif/ExifTags.h"
#include "meatparser/exif/JpegSegments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace meatparser_private;
    MemoryByteSource source(data, size);
    std::vector<uint8_t> block;
    JpegScan scan = findExifSegment(source, block);
    if (scan != JpegScan::Exif) {
        if (!block.empty())
            __builtin_trap();
        return 0;
    }
    if (block.size() < 6 || block.size() > 65533 || std::memcmp(block.data(), "Exif\0\0", 6) != 0)
        __builtin_trap();
    ExifMessages messages;
    PhotoTags tags = readExifTags(block.data(), block.size(), messages);
    if (!tags.position.isNone()) {
        auto magnitude = [](int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); };
        if (magnitude(tags.position.x) > 648000000 || magnitude(tags.position.y) > 324000000)
            __builtin_trap();
    }
    for (char c : tags.make + tags.model)
        if (c == 0 || (unsigned char)c >= 0x80)
            __builtin_trap();
    return 0;
}

// Feeds arbitrary bytes to the PNG and ICO decoders; what decodes is encoded
// again, so the writer sees every layout the readers can produce.
#include <cstddef>
#include <cstdint>

#include "pictures/PictureCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pictures::PicturePixels pixels;
    std::string error;
    std::vector<uint8_t> png;
    if (pictures_private::decodePng(data, size, pixels, error))
        pictures_private::encodePng(pixels, png, error);
    if (pictures_private::decodeIco(data, size, pixels, error))
        pictures_private::encodePng(pixels, png, error);
    return 0;
}

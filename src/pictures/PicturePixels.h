#pragma once
// The decoded form of a picture: 8-bit samples, rows top to bottom, channels
// interleaved (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA). Readers always deliver
// RGBA; the writer takes any of the four layouts.
//
// Icon pictures may carry two texts: "HotSpot" ("x,y", the point of the icon
// that sits on the map position) and "WxHxC" ("width x height x channels" of
// the icon as drawn). They travel with the pixels so that a read picture can
// be written again without losing them.
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct PictureHotSpot {
    bool present = false;
    int32_t x = 0;
    int32_t y = 0;
};

struct PictureShape {
    bool present = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
};

struct PicturePixels {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    std::vector<uint8_t> data;  // width * height * channels bytes
    PictureHotSpot hotSpot;
    PictureShape shape;

    bool empty() const { return width <= 0 || height <= 0 || data.empty(); }
    // The sample of channel c of pixel (x, y); no range check.
    uint8_t sample(int32_t x, int32_t y, int32_t c) const {
        return data[(static_cast<size_t>(y) * width + x) * channels + c];
    }
};

// Text forms of the two icon texts and their parsers. A text that does not
// hold the expected numbers gives a value with present == false.
std::string printHotSpot(const PictureHotSpot& hotSpot);
PictureHotSpot parseHotSpot(const std::string& text);
std::string printShape(const PictureShape& shape);
PictureShape parseShape(const std::string& text);

// Largest picture the readers accept, per side and in pixels: icons are small,
// and a corrupt header must not make the reader allocate gigabytes.
inline constexpr int32_t maxPictureSide = 8192;
inline constexpr int64_t maxPicturePixels = int64_t(4096) * 4096;

}  // namespace pictures

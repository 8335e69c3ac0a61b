#pragma once
// The conversion context shared by a converter and every step of its chain:
// the accepted result range, the chain, the text style flags and the working
// coordinates that the steps read and overwrite in place.
#include <cstdint>

namespace convertor_private {

class Step;

// Coordinate kinds a step consumes and produces.
enum Kind : int {
    kindGeographic = 1,   // longitude/latitude, radians inside the chain
    kindPlanar = 2,       // x/y in the source system's unit
    kindText = 4,         // two texts of at most 63 characters
};

// Milliseconds of arc <-> radians.
inline constexpr double radiansPerMsec = 4.84813681109536e-9;
inline constexpr double msecPerRadian = 206264806.24709636;
// Degrees -> radians for angle parameters.
inline constexpr double radiansPerDegree = 0.017453292519943295;

inline constexpr int textCapacity = 64;   // 63 characters and the terminator

struct Context {
    // Accepted results of the text path in milliseconds of arc (±180°, ±85°).
    int32_t minX = -648000000;
    int32_t minY = -306000000;
    int32_t maxX = 648000000;
    int32_t maxY = 306000000;

    Step* first = nullptr;   // owns the chain
    Step* last = nullptr;
    int inputKind = 0;
    int outputKind = 0;
    uint32_t flags = 0x20;

    double x = 0.0;
    double y = 0.0;
    char16_t textX[textCapacity] = {};
    char16_t textY[textCapacity] = {};
};

}  // namespace convertor_private

#include <cmath>

namespace convertor_private {

// floor(v + 0.5) as a 32-bit integer. Values beyond the integer range stay at
// its ends, and a value that is no number gives 2147483647, the map's "no
// position", instead of an undefined conversion.
inline int32_t roundHalfUp(double v)
{
    const double r = std::floor(v + 0.5);
    if (r >= 2147483647.0 || r != r) {
        return 2147483647;
    }
    if (r <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(r);
}

}  // namespace convertor_private

#include "pictures/DefaultIcon.h"

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

// The pin: a disc of radius R around (cx, cy), continued by two straight
// sides down to the tip at (cx, tipY); a white dot in the disc's centre; a
// dark rim of width `rim`. Coverage is found by 4 x 4 supersampling.
constexpr double cx = 24.0, cy = 18.0, R = 15.0, tipY = 46.0, dot = 5.5, rim = 1.6;

// Signed distance from (x, y) to the pin's outline, negative inside.
double pinDistance(double x, double y) {
    double disc = std::hypot(x - cx, y - cy) - R;
    if (y <= cy) return disc;
    // Straight side from the tangent point of the disc to the tip.
    double h = tipY - cy;
    double s = R / h;  // sine of the half angle at the tip
    double c = std::sqrt(1.0 - s * s);
    double dx = std::fabs(x - cx), dy = tipY - y;
    double side = dx * c - dy * s;  // distance to the side line through the tip
    return std::min(disc, std::max(side, -dy));
}

struct Colour {
    double r, g, b;
};

PicturePixels drawPin() {
    const Colour fill{216, 48, 47}, edge{120, 20, 20}, centre{255, 255, 255};
    PicturePixels p;
    p.width = p.height = defaultIconSize;
    p.channels = 4;
    p.data.assign(size_t(p.width) * p.height * 4, 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    double d = pinDistance(px, py);
                    if (d > 0) continue;
                    Colour c = d > -rim ? edge : fill;
                    if (std::hypot(px - cx, py - cy) <= dot) c = centre;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    a += 1;
                }
            }
            uint8_t* t = p.data.data() + (size_t(y) * p.width + x) * 4;
            if (a > 0) {
                t[0] = uint8_t(std::lround(r / a));
                t[1] = uint8_t(std::lround(g / a));
                t[2] = uint8_t(std::lround(b / a));
                t[3] = uint8_t(std::lround(a * 255 / 16));
            }
        }
    }
    p.hotSpot = PictureHotSpot{true, int32_t(cx), int32_t(tipY) - 1};
    p.shape = PictureShape{true, p.width, p.height, p.channels};
    return p;
}

}  // namespace

const PicturePixels& defaultIcon() {
    static const PicturePixels icon = drawPin();
    return icon;
}

}  // namespace pictures

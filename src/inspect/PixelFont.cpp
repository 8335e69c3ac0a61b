/*
 * Draws short texts into an RGB byte buffer from a small glyph table, each glyph cell scaled up by
 * a fixed zoom.
 */
#include "inspect/PixelFont.h"

namespace inspect {

namespace {

// Five rows of three bits per character, the left column in bit 2.
struct Glyph {
    char c;
    uint8_t rows[5];
};

constexpr Glyph glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'k', {4, 5, 6, 5, 5}},
    {'m', {0, 0, 7, 7, 5}},
};

// Linear search through the table; returns null for a character the font lacks.
const Glyph* glyphOf(char c)
{
    for (const Glyph& g : glyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}

}  // namespace

void drawText(uint8_t* rgb, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view text,
              uint32_t colour)
{
    constexpr int32_t zoom = 2;
    for (char c : text) {
        if (const Glyph* g = glyphOf(c)) {
            for (int32_t row = 0; row < 5; ++row)
                for (int32_t col = 0; col < 3; ++col) {
                    // 4 >> col tests bit 2 for the left column, down to bit 0 for the right one.
                    if (!(g->rows[row] & (4 >> col)))
                        continue;
                    for (int32_t dy = 0; dy < zoom; ++dy)
                        for (int32_t dx = 0; dx < zoom; ++dx) {
                            // Each set bit fills a zoom x zoom square. With x = 10 and y = 0, the
                            // bit at column 1, row 2 fills x 12..13 and y 4..5, and each pixel is
                            // clipped to the picture on its own.
                            int32_t px = x + col * zoom + dx, py = y + row * zoom + dy;
                            if (px < 0 || py < 0 || px >= width || py >= height)
                                continue;
                            // Three bytes per pixel in rows of width pixels; bits 16..23 of colour
                            // go to the first byte, 8..15 to the second and 0..7 to the third.
                            uint8_t* p = rgb + (size_t(py) * width + px) * 3;
                            p[0] = uint8_t(colour >> 16);
                            p[1] = uint8_t(colour >> 8);
                            p[2] = uint8_t(colour);
                        }
                }
        }
        // Every character, drawn or not, advances 4 * zoom = 8 pixels: three cells plus one cell
        // of spacing.
        x += 4 * zoom;
    }
}

}  // namespace inspect

#pragma once
// A tiny bitmap font for the picture's scale bar: digits, '.', ' ', 'k' and
// 'm', 3 x 5 cells drawn at twice their size into RGB pixels.
#include <cstdint>
#include <string_view>

namespace inspect {

inline constexpr int32_t textHeight = 10;

// Draws text with its top-left corner at (x, y); pixels outside the picture
// and characters outside the font are skipped (a space's width).
void drawText(uint8_t* rgb, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view text,
              uint32_t colour);

}  // namespace inspect

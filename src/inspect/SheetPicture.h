#pragma once
// A picture of a sheet: on a plain background, areas filled and outlined,
// lines and links drawn, icons as the sheet's own icon pictures (a dot in
// the style's colour where the sheet holds none), texts and marks as dots,
// and a scale bar. Positions are drawn in a plain longitude/latitude grid
// with the longitude shrunk by the cosine of the middle latitude, the chosen
// box fitted into the picture with a margin.
#include <cstdint>
#include <optional>
#include <string>

#include "inspect/SheetContents.h"
#include "inspect/SheetExports.h"
#include "magma/model/TmPoint.h"
#include "pictures/PicturePixels.h"

namespace inspect {

struct PictureOptions {
    int32_t width = 1024;
    int32_t height = 1024;
    // The part of the map to draw, in map units; none: the whole sheet.
    std::optional<magma::TmRect<int32_t>> box;
};

// Largest side accepted for --size.
inline constexpr int32_t maxPictureSide = 16384;

// The picture's pixels (RGB). Throws zarn::exception when the sheet cannot
// be read.
pictures::PicturePixels drawSheet(SheetContents& contents, const PictureOptions& options,
                                  const Progress& progress = {});

// The colours the picture uses where a style gives none (0xRRGGBB).
inline constexpr uint32_t backgroundColour = 0xF2EFE9;
inline constexpr uint32_t defaultFillColour = 0xB5D29E;
inline constexpr uint32_t defaultLineColour = 0x3366CC;
inline constexpr uint32_t defaultDotColour = 0xD03030;

}  // namespace inspect

#pragma once
// The built-in 48 x 48 icon written when an icon picture cannot be read: a red
// map pin with a white centre on a transparent background, RGBA, with its hot
// spot at the tip of the pin.
#include "pictures/PicturePixels.h"

namespace pictures {

inline constexpr int32_t defaultIconSize = 48;

const PicturePixels& defaultIcon();

}  // namespace pictures

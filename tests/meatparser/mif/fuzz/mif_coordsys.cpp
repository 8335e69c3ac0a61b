// libFuzzer target: one coordinate system (the tokens after "CoordSys") as a
// recipe; a recipe that is made must build a chain that converts a few
// positions without fault.
#include <cstdint>
#include <string>
#include <string_view>

#include "meatparser/MifCoordSys.h"
#include "meatparser/MifLine.h"
#include "meatparser/SourceCoordinates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    meatparser_private::MifLine tokens(text);
    std::string recipe, reason;
    if (!meatparser_private::mifCoordSysRecipe(tokens, recipe, reason))
        return 0;
    meatparser::SourceCoordinates coordinates("[Null()]");
    coordinates.setRecipe(recipe);
    const double samples[][2] = {{0, 0}, {10.5, 47.25}, {500000, 5000000}, {-1e9, 1e9}, {179.9, -84.9}};
    for (const auto& s : samples) {
        meatparser::MeatPoint p{0, 0};
        coordinates.convert(s[0], s[1], p);
    }
    return 0;
}

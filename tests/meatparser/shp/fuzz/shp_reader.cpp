// libFuzzer target: ShpParser over arbitrary bytes held in memory (through
// the library's file hooks). The input is split into the .shp and the .shx at
// a position given by its first two bytes; the third picks the recipe. Every
// record is read: parts are never empty, and with the default recipe every
// point lies within the world range.
#include <cstdint>
#include <string>

#include "meatparser/ShpParser.h"
#include "zarn/Logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The library's messages go to the log; keep them off the fuzzer's output.
    static const bool quiet = zarn::logger().open(u"/dev/null");
    (void)quiet;
    if (size < 3)
        return 0;
    static const char* const recipes[] = {"[Format( 3 )]", "[Null()]", "",
                                           "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]"};
    const char* recipe = recipes[data[2] % 4];
    const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t split = std::min(rest.size(), size_t(data[0] | (data[1] << 8)));
    meatparser_private::ShpParser shp;
    shp.files().useMemory({{"m.shx", rest.substr(0, split)}, {"m.shp", rest.substr(split)}});
    if (!shp.open(u"m.shp"))
        return 0;
    shp.setProperty(meatparser::PropertyRecipe, recipe);
    bool more = shp.count() > 0;
    while (more) {
        more = shp.next();
        for (const auto& part : shp.parts()) {
            if (part.empty())
                __builtin_trap();
            for (const auto& p : part)
                if (p.x < -648000000 || p.x > 648000000 || p.y < -306000000 || p.y > 306000000)
                    __builtin_trap();
        }
    }
    return 0;
}

// Recipes and source texts as a user may write them: the input is a recipe,
// a line feed, the x text, a line feed and the y text; its first byte picks
// the text style. Every chain is run through the text path and, when it is
// numeric, through the numeric path both ways.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convertor/Coordinator.h"

namespace {

std::u16string widen(std::string_view bytes)
{
    std::u16string wide;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // 0xF0-0xFF introduce one unit above the byte range (degree signs, letters).
        if (c >= 0xF0 && i + 1 < bytes.size()) {
            wide.push_back(char16_t(((c & 0x0F) << 8) | static_cast<unsigned char>(bytes[++i])));
        } else {
            wide.push_back(char16_t(c));
        }
    }
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint32_t style = (data[0] & 3) << 4;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t first = input.find('\n');
    const std::string_view recipe = input.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
    const size_t second = rest.find('\n');
    const std::u16string x = widen(rest.substr(0, second));
    const std::u16string y =
        widen(second == std::string_view::npos ? std::string_view() : rest.substr(second + 1));

    convertor::Coordinator coordinator;
    coordinator.setFlags(0x30, style);
    coordinator.setRecipe(recipe);
    std::u16string textX, textY;
    coordinator.convertTexts(x, y, textX, textY);
    coordinator.convertValues(static_cast<double>(x.size()) * 1e5, -1e5, textX, textY);
    if (coordinator.status() == 3) {
        convertor::Point points[] = {{static_cast<int32_t>(x.size() % 600) * 1000000, 180000000},
                                     {2147483647, -2147483647 - 1}};
        coordinator.toSourcePoints(points);
        coordinator.fromSourcePoints(points);
    }
    return 0;
}

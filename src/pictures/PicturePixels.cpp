/*
 * Converts the icon texts "x,y" and "WxHxC" to and from PictureHotSpot and PictureShape, with both
 * parsers sharing one splitter that needs an exact number of integers. The printers write no
 * blanks, while the parsers accept blanks and a leading '+' around each number, and any malformed
 * text yields a value with present false.
 */
#include "pictures/PicturePixels.h"

#include <charconv>
#include <vector>

namespace pictures {

namespace {

// Splits `text` at `separator` into exactly `count` integers, each allowed to
// carry blanks around it. False when the text does not have that shape.
bool parseIntegers(const std::string& text, char separator, size_t count, int32_t* out) {
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t end = text.find(separator, start);
        // Only the last field may lack a separator after it: for count 2, "3,4" passes, while "3"
        // (no comma) and "3,4,5" (a comma after the last field) fail.
        if ((end == std::string::npos) != (i + 1 == count)) return false;
        if (end == std::string::npos) end = text.size();
        size_t first = start, last = end;
        while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
        while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
        const char* begin = text.data() + first;
        const char* stop = text.data() + last;
        // std::from_chars accepts '-' but not '+', so a single '+' is skipped here; a lone "+"
        // leaves an empty field and fails.
        if (begin != stop && *begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, stop, out[i]);
        // This rejects values outside int32_t, trailing characters as in "12px", and empty fields
        // as in "3,".
        if (ec != std::errc() || ptr != stop || begin == stop) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string printHotSpot(const PictureHotSpot& hotSpot) {
    return std::to_string(hotSpot.x) + "," + std::to_string(hotSpot.y);
}

PictureHotSpot parseHotSpot(const std::string& text) {
    int32_t v[2];
    PictureHotSpot result;
    // On failure the defaults stay: present false, x and y 0.
    if (!parseIntegers(text, ',', 2, v)) return result;
    result.present = true;
    result.x = v[0];
    result.y = v[1];
    return result;
}

std::string printShape(const PictureShape& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x" +
           std::to_string(shape.channels);
}

PictureShape parseShape(const std::string& text) {
    int32_t v[3];
    PictureShape result;
    if (!parseIntegers(text, 'x', 3, v)) return result;
    result.present = true;
    result.width = v[0];
    result.height = v[1];
    result.channels = v[2];
    return result;
}

}  // namespace pictures

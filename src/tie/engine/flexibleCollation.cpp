#include "tie/engine/flexibleCollation.h"

namespace tie_engine {

namespace {

// Digits and capitals stay, small letters become capitals, other characters
// of the ASCII range separate words; characters beyond it keep their low
// byte (never zero).
void collateUnit(char32_t c, std::string& out) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
        out.push_back(char(c));
    else if (c >= 'a' && c <= 'z')
        out.push_back(char(c - 'a' + 'A'));
    else if (c < 0x80)
        out.push_back('\0');
    else
        out.push_back(char((c & 0xFF) == 0 ? 0x80 : (c & 0xFF)));
}

}  // namespace

std::string collateWide(const tie::base*, const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        collateUnit(c, out);
    return out;
}

std::string collateNarrow(const tie::base*, const std::string& text, const std::string&) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        collateUnit(char32_t(uint8_t(c)), out);
    return out;
}

}  // namespace tie_engine

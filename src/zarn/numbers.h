#pragma once
// Numbers and yes/no flags in text. Parsers take narrow or wide text; printers
// give narrow (UTF-8) text, toWide() makes it wide.
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

int32_t parseInt(std::string_view text);            // decimal, 0 for no digits
int32_t parseInt(std::u16string_view text);
// mode 2: hexadecimal digits; otherwise "0x" + hexadecimal, else decimal; 0 if nothing
uint32_t parseUnsigned(std::string_view text, int mode = 1);
uint32_t parseUnsigned(std::u16string_view text, int mode = 1);
double parseReal(std::string_view text);            // "%lf", 0 when nothing matches
double parseReal(std::u16string_view text);
bool parseYesNo(std::string_view text);             // true only for exactly "yes"
bool parseYesNo(std::u16string_view text);

std::string printYesNo(bool flag);
std::string printInt(int32_t value);                // also 8- and 16-bit values
std::string printUnsigned(uint32_t value, int mode = 1);  // mode 2: "%x", else "%u"
std::string printReal(double value, int decimals);  // "%.*lf"

}  // namespace zarn

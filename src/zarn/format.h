#pragma once
// printf-style formatting shared by the logger, the console reporter and
// exception texts. Formats are UTF-8 texts. Conversions are those of printf,
// with one difference: "%ls" takes a `const char16_t*` (a wide text) and
// writes it as UTF-8. "%s" and "%hs" take a UTF-8 `const char*`.
#include <cstdarg>
#include <string>

namespace zarn {

std::string formatV(const char* format, va_list args);
std::string format(const char* format, ...);

}  // namespace zarn

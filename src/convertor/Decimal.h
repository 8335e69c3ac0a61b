#pragma once
// Decimal numbers read and written the same way whatever locale the process
// runs in (a library that sets the user's locale must not turn "12.5" into
// 12, nor make "%f" write "12,5").
#include <cstddef>

namespace convertor_private {

// strtod in the "C" locale: leading white space skipped, "%lf" syntax.
// Returns the end of the number, or `text` when there is none (v is 0 then).
const char* readDecimal(const char* text, double& v);

// Turns the decimal separator of the process locale, which snprintf may have
// written, back into a point.
void fixDecimalPoint(char* text);

}  // namespace convertor_private

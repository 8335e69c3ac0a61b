#pragma once
// Line breaks inside a value: every CR LF pair, then every LF, then every CR
// becomes one space.
#include <string>

namespace meatparser {

void flattenLineBreaks(std::u16string& text);

}  // namespace meatparser

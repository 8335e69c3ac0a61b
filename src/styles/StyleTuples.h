#pragma once
// Name tables of the style values that configuration texts carry by name.
#include "zarn/tuple.h"

namespace styles::tuples {

extern const zarn::TuplePair fill_style[];   // area and line patterns ("solid", "null", ...)
extern const zarn::TuplePair font_effect[];  // text alignment and surrounding bits of the effect word
extern const zarn::TuplePair join_type[];    // line joins
extern const zarn::TuplePair end_type[];     // line ends
extern const zarn::TuplePair type[];         // drawer types

}  // namespace styles::tuples

#pragma once
// The text form of a map object: one line of comma-separated fields, used by
// the import cache to keep objects in its working files.
//
//   identity fields chosen by the field mask, each a decimal number and ",":
//     1 category, 2 sheet, 4 plot, 8 meat, 16 style, 32 flags (in this order)
//   the kind name: none, icon, line, area, link, text, mark; then per kind
//   (every number preceded by ","):
//     icon  ,x,y,"label"
//     line  ,n,x1,y1,...,xn,yn            (area alike)
//     link  ,n,x1,y1,...,xn,yn,"first","second","<house>"
//     text  ,x,y,"text","<house>"
//     mark  ,x,y,<picture format name>,n,<2n upper-case hex digits>
//   Quoted texts are enclosed in double quotes with every inner double quote
//   doubled. <house> is the house-format name, "|" and the house numbers in
//   their text form (HouseNumbers.h; nothing after the bar for "none").
//
// Example: the icon at (-5, 7) labelled a"b with mask 0 is
//   icon,-5,7,"a""b"
#include <cstdint>
#include <string>
#include <string_view>

#include "magma/model/MpvObject.h"

namespace magma {

enum MpvTextField : uint32_t {
    TextFieldCategory = 1,
    TextFieldSheet = 2,
    TextFieldPlot = 4,
    TextFieldMeat = 8,
    TextFieldStyle = 16,
    TextFieldFlags = 32,
};

std::u16string toText(const MpvView<int32_t>& object, uint32_t fieldMask);

// Reads a line written by toText with the same mask into object (identity
// fields not in the mask are left as they are). False for an unknown kind or
// "none", a missing field, malformed quoting, hex digits or house numbers.
// A vertex count below 1 keeps the count and gives the vertex list holding the
// single point "no position"; a byte count below 1 gives one zero byte.
bool fromText(std::u16string_view line, uint32_t fieldMask, MpvObject<int32_t>& object);

}  // namespace magma

/*
 * Tables of name/value pairs for style values named in configuration texts. Each table opens with
 * a pair of its own name and 0, and ends with a null-name pair.
 */
#include "styles/StyleTuples.h"

namespace styles::tuples {

const zarn::TuplePair fill_style[] = {
    {"fill_style", 0},   {"solid", 1},      {"null", 2},       {"horizontal", 3},
    {"vertical", 4},     {"fdiagonal", 5},  {"bdiagonal", 6},  {"cross", 7},
    {"diagcross", 8},    {"75percent", 9},  {"50percent", 10}, {"25percent", 11},
    {"pepito", 12},      {"dot", 13},       {nullptr, 0},
};

// Horizontal values are 1 to 3 times 0x1000000 and vertical ones multiples of 0x4000000 below
// 0x10000000, while the surround values start at 0x10000000, so the three groups occupy separate
// bits.
const zarn::TuplePair font_effect[] = {
    {"font_effect", 0},      {"left", 0x1000000},    {"center", 0x2000000},
    {"right", 0x3000000},    {"top", 0x4000000},     {"middle", 0x8000000},
    {"bottom", 0xC000000},   {"none", 0x10000000},   {"box", 0x20000000},
    {"outline", 0x30000000}, {"bubble3D", 0x40000000}, {nullptr, 0},
};

const zarn::TuplePair join_type[] = {
    {"join_type", 0}, {"round", 0}, {"bevel", 1}, {"miter", 2}, {nullptr, 0},
};

const zarn::TuplePair end_type[] = {
    {"end_type", 0}, {"round", 0}, {"square", 1}, {"trapezium", 2}, {"flat", 3}, {nullptr, 0},
};

const zarn::TuplePair type[] = {
    {"type", 0}, {"text", 1},   {"icon", 2},    {"line", 3},    {"area", 4},
    {"mark", 5}, {"effect", 6}, {"overall", 7}, {nullptr, 0},
};

}  // namespace styles::tuples

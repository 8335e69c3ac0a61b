#pragma once
// A byte count as the packing result line shows it: the largest binary unit
// (Bytes, KiB, MiB, GiB) in which it is at least 1, three significant digits,
// the unit written directly after the number ("1.50KiB", "123KiB", "5.00Bytes").
#include <cstdint>
#include <string>

namespace import {

std::string sizeText(uint64_t bytes);

}  // namespace import

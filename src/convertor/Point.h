#pragma once
// A position as the converter exchanges it: two signed 32-bit numbers. On
// the map side they are milliseconds of arc (x longitude, y latitude); on the
// source side they are the source system's numbers rounded to integers.
#include <cstdint>

namespace convertor {

struct Point {
    int32_t x;
    int32_t y;
};

}  // namespace convertor

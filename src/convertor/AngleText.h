#pragma once
// Geographic angles as text, in four notations selected by a code:
//   0  integer milliseconds of arc, signed               "%d"
//   1  degrees, minutes, seconds     "-12°03'04.5\""     or plain "-12 03 04.5"
//   2  degrees and decimal minutes   "-12°03.0750'"      or plain "-12 03.0750"
//   3  decimal degrees               "-12.051250°"       or plain "-12.051250"
// The sign is written before the absolute value, "-" for negative values.
//
// Reading is forgiving: a "," is a decimal point, a "-" anywhere makes the
// value negative, every other character that is neither a digit nor "." is a
// separator (so hemisphere letters N, S, E, W carry no sign). Codes 1 to 3
// read alike: one number is degrees, two are degrees and minutes, three are
// degrees, minutes and seconds.
#include <cstddef>

namespace convertor {

// Writes `radians` in the notation `code` into `out` (at most capacity - 1
// characters and a terminator). Without signs the degree, minute and second
// signs are left out and the parts are separated by single spaces. An
// unknown code writes an empty text and gives false.
bool writeAngle(double radians, int code, bool withSigns, char16_t* out, std::size_t capacity);

// Reads the text (terminated, at most 63 characters used) in the notation
// `code` and gives radians; an unknown code or an empty (or blank) text gives
// 0, a text that holds other characters but no number gives NaN, which the
// converter rejects, so the record gets no position.
double readAngle(const char16_t* text, int code);

}  // namespace convertor

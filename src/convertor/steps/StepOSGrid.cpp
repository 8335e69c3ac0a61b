/*
 * Converts planar eastings and northings in metres to and from a grid reference in the context's
 * textX. Forward rounds to whole metres, finds the 100 km square by its indices, and writes two
 * letters plus five easting and five northing digits. Backward accepts 4, 6, 8 or 10 digits after
 * the letters, scales them to metres and adds the square's origin. textY is only cleared, never
 * written.
 */
#include "convertor/steps/StepOSGrid.h"

#include <cmath>
#include <cstdio>

namespace convertor_private {

namespace {

// The 100 km squares: letters, easting and northing index, sorted by easting
// index, then northing index.
struct Square {
    char16_t letters[2];
    int east;
    int north;
};

// Must stay sorted by east, then north, because the index lookup is a binary search and would miss
// squares otherwise.
constexpr Square squares[] = {
    {{'S', 'V'}, 0, 0},  {{'N', 'L'}, 0, 7},  {{'N', 'F'}, 0, 8},  {{'N', 'A'}, 0, 9},
    {{'S', 'W'}, 1, 0},  {{'S', 'R'}, 1, 1},  {{'S', 'M'}, 1, 2},  {{'N', 'W'}, 1, 5},
    {{'N', 'R'}, 1, 6},  {{'N', 'M'}, 1, 7},  {{'N', 'G'}, 1, 8},  {{'N', 'B'}, 1, 9},
    {{'S', 'X'}, 2, 0},  {{'S', 'S'}, 2, 1},  {{'S', 'N'}, 2, 2},  {{'S', 'H'}, 2, 3},
    {{'S', 'C'}, 2, 4},  {{'N', 'X'}, 2, 5},  {{'N', 'S'}, 2, 6},  {{'N', 'N'}, 2, 7},
    {{'N', 'H'}, 2, 8},  {{'N', 'C'}, 2, 9},  {{'S', 'Y'}, 3, 0},  {{'S', 'T'}, 3, 1},
    {{'S', 'O'}, 3, 2},  {{'S', 'J'}, 3, 3},  {{'S', 'D'}, 3, 4},  {{'N', 'Y'}, 3, 5},
    {{'N', 'T'}, 3, 6},  {{'N', 'O'}, 3, 7},  {{'N', 'J'}, 3, 8},  {{'N', 'D'}, 3, 9},
    {{'H', 'Y'}, 3, 10}, {{'H', 'T'}, 3, 11}, {{'S', 'Z'}, 4, 0},  {{'S', 'U'}, 4, 1},
    {{'S', 'P'}, 4, 2},  {{'S', 'K'}, 4, 3},  {{'S', 'E'}, 4, 4},  {{'N', 'Z'}, 4, 5},
    {{'N', 'U'}, 4, 6},  {{'N', 'K'}, 4, 8},  {{'H', 'Z'}, 4, 10}, {{'H', 'U'}, 4, 11},
    {{'H', 'P'}, 4, 12}, {{'T', 'V'}, 5, 0},  {{'T', 'Q'}, 5, 1},  {{'T', 'L'}, 5, 2},
    {{'T', 'F'}, 5, 3},  {{'T', 'A'}, 5, 4},  {{'T', 'R'}, 6, 1},  {{'T', 'M'}, 6, 2},
    {{'T', 'G'}, 6, 3},
};
constexpr int squareCount = sizeof squares / sizeof squares[0];

const Square* findSquare(int east, int north)
{
    int low = 0;
    int high = squareCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const Square& sq = squares[middle];
        if (sq.east == east && sq.north == north) {
            return &sq;
        }
        if (sq.east < east || (sq.east == east && sq.north < north)) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return nullptr;
}

const Square* findSquare(char16_t first, char16_t second)
{
    for (const Square& sq : squares) {
        if (sq.letters[0] == first && sq.letters[1] == second) {
            return &sq;
        }
    }
    return nullptr;
}

// Digits [from, from + count) of the text as a number; -1 when one of them
// is no digit.
int readDigits(const char16_t* text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return -1;
        }
        // Shifts the total one decimal place before adding each digit, so "0420" gives 420. count
        // is at most 5 here, so the value fits an int.
        value = value * 10 + (text[i] - u'0');
    }
    return value;
}

}  // namespace

StepOSGrid::StepOSGrid(Context& context, const Parameters&) : Step(context) {}

void StepOSGrid::forward()
{
    Context& c = context();
    // Both texts are cleared first, so every early return below leaves empty texts rather than
    // earlier ones.
    c.textX[0] = 0;
    c.textY[0] = 0;
    // Rounds half up to whole metres: 412345.5 becomes 412346.
    const double e = std::floor(c.x + 0.5);
    const double n = std::floor(c.y + 0.5);
    // West or south of the grid's false origin, or beyond its last square,
    // there is no square (and the remainders below would come out negative).
    if (!(e >= 0 && e < 700000 && n >= 0 && n < 1300000)) {
        return;
    }
    const int ei = static_cast<int>(e);
    const int ni = static_cast<int>(n);
    const Square* sq = findSquare(ei / 100000, ni / 100000);
    if (!sq) {
        return;
    }
    char digits[16];
    // Remainders within the square, zero-padded. Example: e = 412346 and n = 123456 give square
    // indices 4 and 1 (SU) and the digits "1234623456".
    std::snprintf(digits, sizeof digits, "%05d%05d", ei % 100000, ni % 100000);
    c.textX[0] = sq->letters[0];
    c.textX[1] = sq->letters[1];
    int i = 0;
    for (; digits[i] != '\0'; ++i) {
        c.textX[2 + i] = char16_t(digits[i]);
    }
    c.textX[2 + i] = 0;
}

void StepOSGrid::backward()
{
    Context& c = context();
    const char16_t* text = c.textX;
    int length = 0;
    while (length < textCapacity - 1 && text[length] != 0) {
        ++length;
    }
    int digits = 0;
    int scale = 0;
    // Length picks the precision: 6 characters are two letters and 2 + 2 digits in kilometres, and
    // 12 are 5 + 5 digits in metres. Any other length leaves the position unchanged.
    switch (length) {
    case 6: digits = 2; scale = 1000; break;
    case 8: digits = 3; scale = 100; break;
    case 10: digits = 4; scale = 10; break;
    case 12: digits = 5; scale = 1; break;
    default: return;
    }
    // A reference whose digit places hold anything but digits is no
    // reference: the position is left as it is, as for a wrong length.
    const int easting = readDigits(text, 2, digits);
    const int northing = readDigits(text, 2 + digits, digits);
    if (easting < 0 || northing < 0) {
        return;
    }
    // Codes of 91 and above are shifted down by 32, which turns lower-case letters into upper
    // case.
    const char16_t first = text[0] >= 91 ? char16_t(text[0] - 32) : text[0];
    const char16_t second = text[1] >= 91 ? char16_t(text[1] - 32) : text[1];
    const Square* sq = findSquare(first, second);
    if (!sq) {
        return;
    }
    // Square origin plus scaled digits. Example: "SU1234" gives 400000 + 12·1000 = 412000 east and
    // 100000 + 34·1000 = 134000 north.
    c.x = sq->east * 100000.0 + easting * double(scale);
    c.y = sq->north * 100000.0 + northing * double(scale);
}

}  // namespace convertor_private

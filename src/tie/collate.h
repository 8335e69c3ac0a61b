#pragma once
// Text collation of the collating comparisons: every 16-bit character maps
// to up to two narrow capitals (digits and A to Z to themselves, small
// letters to their capitals, accented Latin letters to their base capital,
// some letters to two: Ä "AE", Ö "OE", Ü "UE", ß "SS", Å "AA", Æ "AE").
// A character mapped to nothing (blanks, punctuation) gives a zero
// character, which separates words. The table has pages for the Latin-1
// (high byte 0) and Latin Extended-A (high byte 1) ranges; other characters
// are not covered.
//
// Narrow texts collate byte by byte through two 256-entry arrays (first and
// second output character) chosen by the column's code page: ISO-8859-2, or
// the default (Latin-1).
//
//   std::string key;
//   tie::Collate().collate(u"Müller-Lüdenscheid", key);  // "MUELLER\0LUEDENSCHEID"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tie {

class Collate {
public:
    struct narrowArrays {
        std::array<char, 256> first;
        std::array<char, 256> second;
    };

    // The arrays for a codec spec: "ISO-8859-2" (with or without a ":magic")
    // selects the ISO-8859-2 arrays, every other spec the default ones.
    static const narrowArrays& arraysFor(std::string_view codecSpec);

    // Appends the collated form of a wide text to out. A character without a
    // page gives a zero character; with stopAtMissing collating stops there
    // instead. Returns whether every character was covered.
    bool collate(std::u16string_view text, std::string& out, bool stopAtMissing = false) const;
    // The same for a narrow text through the arrays.
    static void collate(std::string_view text, const narrowArrays& arrays, std::string& out);
    // The one or two letters of a character; false when its page is missing.
    bool letters(char16_t c, char& first, char& second) const;
};

}  // namespace tie

#pragma once
// The property record of one drawer of an import style, its props text and
// the property codes that address its single values.
//
// Slots (twelve signed 32-bit values; "-" is unused by that drawer):
//
//   slot  text                 icon          line           area           mark
//   0     font size (detail)   scale factor  width (detail) -              scale factor
//   1     minimal font size    minimal scale minimal width  -              minimal scale
//   2     -                    -             -              -              -
//   3     shrinking ratio      shrinking     shrinking      -              shrinking
//   4     box difference x     -             join type      -              -
//   5     box difference y     -             end type       -              -
//   6     effect word          -             -              -              -
//   7     fill colour          -             fill colour    fill colour    -
//   8     frame colour         -             frame colour   frame colour   -
//   9     text colour          -             style colour   style colour   -
//   10    font face (string)   file (string) pattern (str.) pattern (str.) -
//   11    font style (string)  -             -              -              -
//
// Colours are 0xRRGGBB, colourUnset when not set. Strings are numbers in the
// pool of styleStrings().
//
// Props texts, items joined by "|":
//   text (17): face|style|size|min size|ratio|outline|fill|frame|text colour|
//              underline|strikeout|horizontal|vertical|surrounding|shrink|dx|dy
//   icon (4):  scale|min scale|shrink|file name
//   line (9):  width|min width|shrink|join|end|fill|frame|style colour|pattern
//   area (4):  fill|frame|style colour|pattern
//   mark (3):  scale|min scale|shrink
// Integers in decimal, colours as six upper-case hexadecimal digits, flags
// "yes"/"no", joins, ends, alignments and surroundings by their tuple names.
#include <cstdint>
#include <string>
#include <string_view>

namespace styles {

// Drawer types; 0 addresses the style itself.
enum DrawerType : int32_t {
    DrawerStyle = 0,
    DrawerText = 1,
    DrawerIcon = 2,
    DrawerLine = 3,
    DrawerArea = 4,
    DrawerMark = 5,
    DrawerEffect = 6,
    DrawerOverall = 7,
};

enum DrawerSlot : int32_t {
    SlotInit = 0,       // size, scale factor or width for the detail zoom
    SlotMin = 1,        // its minimum
    SlotReserved = 2,
    SlotShrink = 3,     // shrinking ratio
    SlotDifferenceX = 4,// text: box difference x; line: join type
    SlotDifferenceY = 5,// text: box difference y; line: end type
    SlotEffect = 6,     // text effect word
    SlotFill = 7,
    SlotFrame = 8,
    SlotColour = 9,     // text colour or style colour
    SlotString = 10,    // font face, icon file name or pattern
    SlotFontStyle = 11,
    SlotCount = 12,
};

inline constexpr int32_t colourUnset = static_cast<int32_t>(0x80000000u);

// Bits of the text drawer's effect word.
inline constexpr uint32_t effectRatioMask = 0xFFu;          // font ratio for proportional fonts
inline constexpr uint32_t effectOutlineMask = 0xFF00u;      // font outline width
inline constexpr uint32_t effectUnderline = 0x10000u;
inline constexpr uint32_t effectStrikeout = 0x20000u;
inline constexpr uint32_t effectHorizontalMask = 0x3000000u;
inline constexpr uint32_t effectVerticalMask = 0xC000000u;
inline constexpr uint32_t effectSurroundingMask = 0x70000000u;

// Property codes. 1 to 29 address a slot of a drawer; 30 to 32 the style.
enum PropertyCode : int32_t {
    PropLineWidthInit = 1,     // slot 0
    PropLineWidthMin = 2,      // slot 1
    PropLineReserved = 3,      // slot 2 (printed as "")
    PropShrink = 4,            // slot 3
    PropLineJoin = 5,          // slot 4 by join_type name
    PropLineEnd = 6,           // slot 5 by end_type name
    PropTextEffect = 7,        // slot 6, decimal
    PropScaleInit = 8,         // slot 0
    PropScaleMin = 9,          // slot 1
    PropScaleReserved = 10,    // slot 2 (printed as "")
    PropTextHeightInit = 11,   // slot 0
    PropTextHeightMin = 12,    // slot 1
    PropTextReserved = 13,     // slot 2 (printed as "")
    PropTextDifferenceX = 14,  // slot 4
    PropTextDifferenceY = 15,  // slot 5
    PropSlot0 = 16,
    PropSlot1 = 17,
    PropSlot2 = 18,            // printed as ""
    PropColourFillAlt = 19,    // slot 7
    PropColourFill = 20,       // slot 7
    PropColourFrame = 21,      // slot 8
    PropColourStyle = 22,      // slot 9
    PropColourText = 23,       // slot 9
    PropColourFillMark = 24,   // slot 7
    PropColourFrameMark = 25,  // slot 8
    PropPixmap = 26,           // slot 10: icon file name
    PropPattern = 27,          // slot 10: line or area pattern
    PropFontFace = 28,         // slot 10
    PropFontStyle = 29,        // slot 11
    PropDistinctName = 30,     // any style
    PropOriginalPixmap = 31,   // icon style: the source picture file
    PropTextLabel = 32,        // text style: the label
};

inline bool isDrawerCode(int32_t code) { return code >= 1 && code <= 29; }

// The six upper-case hexadecimal digits of a colour's 24 bits.
std::u16string printColour(int32_t colour);
// The colour of exactly six hexadecimal digits; false (colour unchanged) otherwise.
bool parseColour(std::u16string_view text, int32_t& colour);

struct DrawerProps {
    int32_t slot[SlotCount];

    DrawerProps() { clear(DrawerStyle); }

    // Every slot -1; the colour slots of text, line and area drawers unset.
    void clear(int32_t drawer);
    // The values of a new drawer of that type.
    void setDefaults(int32_t drawer);

    // The props text of the drawer type; "" for a type without one.
    std::u16string text(int32_t drawer) const;
    // Clears, then reads the items of the drawer type's props text. Missing
    // items read as empty texts; a colour that is not six hexadecimal digits
    // stays unset.
    void setText(int32_t drawer, std::u16string_view text);

    // One value by property code (1 to 29) as text; "" for other codes.
    std::u16string property(int32_t code) const;
    // Sets one value by property code; false for a code outside 1 to 29.
    bool setProperty(int32_t code, std::u16string_view value);

    // The string of a string slot (SlotString, SlotFontStyle).
    const std::u16string& string(int32_t slotIndex) const;
    void setString(int32_t slotIndex, std::u16string_view value);

    bool operator==(const DrawerProps& other) const = default;
};

// The props text with the file name item of an icon drawer cut to the part
// after the last '/' or '\'.
std::u16string iconPropsTextWithoutFolders(const DrawerProps& props);

}  // namespace styles

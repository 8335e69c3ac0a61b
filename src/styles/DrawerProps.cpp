/*
 * Converts one drawer's twelve-slot record to and from its props text and its single property
 * codes. text and setText walk the same item order for each drawer type, so a record written by
 * one reads back through the other. String slots hold numbers in the shared styleStrings() pool
 * rather than text. Property codes go through the codeSlots table, which gives each code a slot
 * and a value kind, and property and setProperty dispatch on that kind. Colours travel as six
 * hexadecimal digits through printColour and parseColour.
 */
#include "styles/DrawerProps.h"

#include <vector>

#include "styles/StyleStrings.h"
#include "styles/StyleTuples.h"
#include "zarn/numbers.h"
#include "zarn/path.h"
#include "zarn/text.h"
#include "zarn/tuple.h"

namespace styles {

namespace {

std::u16string wide(const std::string& narrow)
{
    return zarn::toWide(narrow);
}

std::u16string printNumber(int32_t value)
{
    return wide(zarn::printInt(value));
}

std::u16string printFlag(bool flag)
{
    return wide(zarn::printYesNo(flag));
}

std::u16string printName(const zarn::TuplePair* tuple, int32_t value)
{
    return zarn::printValueWide(tuple, value);
}

// The effect word is read as an unsigned decimal (the legacy loader writes it
// so) unless the text is negative.
int32_t parseEffect(std::u16string_view text)
{
    // Leading spaces and tabs are skipped only to find the sign. An effect word with the top bit
    // set, such as 4026531840, is read as unsigned and the cast keeps its 32 bits, while the
    // negative text that property prints for it, -268435456, goes to parseInt.
    size_t first = text.find_first_not_of(u" \t");
    if (first != std::u16string_view::npos && text[first] == u'-')
        return zarn::parseInt(text);
    return static_cast<int32_t>(zarn::parseUnsigned(text, 1));
}

bool hasColours(int32_t drawer)
{
    // Only these three drawer types use the fill, frame and colour slots, so clear marks those
    // slots unset just for them.
    return drawer == DrawerText || drawer == DrawerLine || drawer == DrawerArea;
}

// The items of a props text; reading past the last one gives "".
class Items {
public:
    explicit Items(std::u16string_view text) : items(zarn::split(text, u"|", true)) {}
    std::u16string_view operator[](size_t i) const
    {
        // An index past the end gives an empty view, so a props text with too few items leaves the
        // later values to be parsed from empty text; the returned view refers into items and lives
        // only as long as this object.
        return i < items.size() ? std::u16string_view(items[i]) : std::u16string_view();
    }

private:
    std::vector<std::u16string> items;
};

enum class Kind { Integer, Empty, Join, End, Effect, Colour, String };

// One row of codeSlots: slot is the index into DrawerProps::slot, and kind selects how property
// prints it and how setProperty parses it.
struct CodeSlot {
    int32_t slot;
    Kind kind;
};

// The slot and value kind of property codes 1 to 29.
constexpr CodeSlot codeSlots[30] = {
    {-1, Kind::Empty},
    {SlotInit, Kind::Integer},          // 1
    {SlotMin, Kind::Integer},           // 2
    {SlotReserved, Kind::Empty},        // 3
    {SlotShrink, Kind::Integer},        // 4
    {SlotDifferenceX, Kind::Join},      // 5
    {SlotDifferenceY, Kind::End},       // 6
    {SlotEffect, Kind::Effect},         // 7
    {SlotInit, Kind::Integer},          // 8
    {SlotMin, Kind::Integer},           // 9
    {SlotReserved, Kind::Empty},        // 10
    {SlotInit, Kind::Integer},          // 11
    {SlotMin, Kind::Integer},           // 12
    {SlotReserved, Kind::Empty},        // 13
    {SlotDifferenceX, Kind::Integer},   // 14
    {SlotDifferenceY, Kind::Integer},   // 15
    {SlotInit, Kind::Integer},          // 16
    {SlotMin, Kind::Integer},           // 17
    {SlotReserved, Kind::Empty},        // 18
    {SlotFill, Kind::Colour},           // 19
    {SlotFill, Kind::Colour},           // 20
    {SlotFrame, Kind::Colour},          // 21
    {SlotColour, Kind::Colour},         // 22
    {SlotColour, Kind::Colour},         // 23
    {SlotFill, Kind::Colour},           // 24
    {SlotFrame, Kind::Colour},          // 25
    {SlotString, Kind::String},         // 26
    {SlotString, Kind::String},         // 27
    {SlotString, Kind::String},         // 28
    {SlotFontStyle, Kind::String},      // 29
};

int32_t hexDigit(char16_t c)
{
    // Accepts both letter cases; -1 marks any other character so that parseColour can reject the
    // whole text.
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

std::u16string printColour(int32_t colour)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    // Only the low 24 bits are kept, so colourUnset prints as 000000; digits are filled from the
    // right, so 0x1A2B3C gives 1A2B3C.
    uint32_t value = static_cast<uint32_t>(colour) & 0xFFFFFFu;
    std::u16string text(6, u'0');
    for (int i = 5; i >= 0; --i) {
        text[static_cast<size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

bool parseColour(std::u16string_view text, int32_t& colour)
{
    // Exactly six digits are required, so a leading '#' or a shorter text fails; six digits reach
    // at most 0xFFFFFF, which cannot overflow value, and colour is written only after every digit
    // has passed.
    if (text.size() != 6)
        return false;
    int32_t value = 0;
    for (char16_t c : text) {
        int32_t digit = hexDigit(c);
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    colour = value;
    return true;
}

void DrawerProps::clear(int32_t drawer)
{
    for (int32_t& value : slot)
        value = -1;
    if (hasColours(drawer))
        slot[SlotFill] = slot[SlotFrame] = slot[SlotColour] = colourUnset;
}

void DrawerProps::setDefaults(int32_t drawer)
{
    // Clearing first leaves every slot that the chosen case does not set at -1, or unset for
    // colour slots; DrawerStyle, DrawerEffect and DrawerOverall get only the cleared record.
    clear(drawer);
    switch (drawer) {
    case DrawerText:
        slot[SlotInit] = 12;
        slot[SlotMin] = 10;
        slot[SlotShrink] = 50;
        slot[SlotDifferenceX] = 0;
        slot[SlotDifferenceY] = 0;
        slot[SlotEffect] = 0x1A000000;
        slot[SlotFill] = 0xFFFFFF;
        slot[SlotFrame] = 0x000000;
        slot[SlotColour] = 0x000000;
        setString(SlotString, u"Tahoma");
        setString(SlotFontStyle, u"Regular");
        break;
    case DrawerIcon:
        slot[SlotInit] = 34;
        slot[SlotMin] = 17;
        slot[SlotShrink] = 50;
        setString(SlotString, u"select_image");
        break;
    case DrawerLine:
        slot[SlotInit] = 1;
        slot[SlotMin] = 1;
        slot[SlotShrink] = 50;
        slot[SlotDifferenceX] = 0;  // join round
        slot[SlotDifferenceY] = 0;  // end round
        slot[SlotFill] = 0xFFFFFF;
        slot[SlotFrame] = 0x000000;
        slot[SlotColour] = 0x808080;
        setString(SlotString, u"solid");
        break;
    case DrawerArea:
        slot[SlotFill] = 0xFFFFFF;
        slot[SlotFrame] = 0x000000;
        slot[SlotColour] = 0x808080;
        setString(SlotString, u"solid");
        break;
    case DrawerMark:
        slot[SlotInit] = 100;
        slot[SlotMin] = 50;
        slot[SlotShrink] = 50;
        break;
    default:
        break;
    }
}

const std::u16string& DrawerProps::string(int32_t slotIndex) const
{
    // The slot holds the pool number that setString stored, so the text is fetched from
    // styleStrings() on each call.
    return styleStrings().text(slot[slotIndex]);
}

void DrawerProps::setString(int32_t slotIndex, std::u16string_view value)
{
    // The slot keeps the number that add returns, not the text, so the defaulted operator==
    // compares these numbers.
    slot[slotIndex] = styleStrings().add(value);
}

std::u16string DrawerProps::text(int32_t drawer) const
{
    std::vector<std::u16string> items;
    switch (drawer) {
    case DrawerText: {
        // The effect word is split into items. The ratio is its low byte and the outline is the
        // next byte shifted down, so 0x050C gives ratio 12 and outline 5. The three font_effect
        // names are printed from bits left in place, which matches how setText ORs them back.
        uint32_t effect = static_cast<uint32_t>(slot[SlotEffect]);
        // The item order here must match the indices 0 to 16 that setText reads.
        items = {string(SlotString),
                 string(SlotFontStyle),
                 printNumber(slot[SlotInit]),
                 printNumber(slot[SlotMin]),
                 printNumber(static_cast<int32_t>(effect & effectRatioMask)),
                 printNumber(static_cast<int32_t>((effect & effectOutlineMask) >> 8)),
                 printColour(slot[SlotFill]),
                 printColour(slot[SlotFrame]),
                 printColour(slot[SlotColour]),
                 printFlag(effect & effectUnderline),
                 printFlag(effect & effectStrikeout),
                 printName(tuples::font_effect, static_cast<int32_t>(effect & effectHorizontalMask)),
                 printName(tuples::font_effect, static_cast<int32_t>(effect & effectVerticalMask)),
                 printName(tuples::font_effect, static_cast<int32_t>(effect & effectSurroundingMask)),
                 printNumber(slot[SlotShrink]),
                 printNumber(slot[SlotDifferenceX]),
                 printNumber(slot[SlotDifferenceY])};
        break;
    }
    case DrawerIcon:
        items = {printNumber(slot[SlotInit]), printNumber(slot[SlotMin]),
                 printNumber(slot[SlotShrink]), string(SlotString)};
        break;
    case DrawerLine:
        items = {printNumber(slot[SlotInit]),
                 printNumber(slot[SlotMin]),
                 printNumber(slot[SlotShrink]),
                 printName(tuples::join_type, slot[SlotDifferenceX]),
                 printName(tuples::end_type, slot[SlotDifferenceY]),
                 printColour(slot[SlotFill]),
                 printColour(slot[SlotFrame]),
                 printColour(slot[SlotColour]),
                 string(SlotString)};
        break;
    case DrawerArea:
        items = {printColour(slot[SlotFill]), printColour(slot[SlotFrame]),
                 printColour(slot[SlotColour]), string(SlotString)};
        break;
    case DrawerMark:
        items = {printNumber(slot[SlotInit]), printNumber(slot[SlotMin]),
                 printNumber(slot[SlotShrink])};
        break;
    default:
        // DrawerStyle, DrawerEffect, DrawerOverall and any unknown type have no props text.
        return {};
    }
    return zarn::join(items, u"|");
}

void DrawerProps::setText(int32_t drawer, std::u16string_view text)
{
    // Clearing first keeps a colour unset when its item is missing or is not six hexadecimal
    // digits, because the colour lambda writes the slot only when parseColour succeeds.
    clear(drawer);
    Items item(text);
    auto integer = [&](size_t i) { return zarn::parseInt(item[i]); };
    auto colour = [&](size_t i, int32_t slotIndex) { parseColour(item[i], slot[slotIndex]); };
    switch (drawer) {
    case DrawerText: {
        setString(SlotString, item[0]);
        setString(SlotFontStyle, item[1]);
        slot[SlotInit] = integer(2);
        slot[SlotMin] = integer(3);
        // The ratio and the outline width are bytes of the effect word.
        uint32_t effect = static_cast<uint32_t>(integer(4)) & effectRatioMask;
        effect |= (static_cast<uint32_t>(integer(5)) & 0xFFu) << 8;
        colour(6, SlotFill);
        colour(7, SlotFrame);
        colour(8, SlotColour);
        if (zarn::parseYesNo(item[9]))
            effect |= effectUnderline;
        if (zarn::parseYesNo(item[10]))
            effect |= effectStrikeout;
        effect |= static_cast<uint32_t>(zarn::parseValue(tuples::font_effect, item[11]));
        effect |= static_cast<uint32_t>(zarn::parseValue(tuples::font_effect, item[12]));
        effect |= static_cast<uint32_t>(zarn::parseValue(tuples::font_effect, item[13]));
        slot[SlotEffect] = static_cast<int32_t>(effect);
        slot[SlotShrink] = integer(14);
        slot[SlotDifferenceX] = integer(15);
        slot[SlotDifferenceY] = integer(16);
        break;
    }
    case DrawerIcon:
        slot[SlotInit] = integer(0);
        slot[SlotMin] = integer(1);
        slot[SlotShrink] = integer(2);
        setString(SlotString, item[3]);
        break;
    case DrawerLine:
        slot[SlotInit] = integer(0);
        slot[SlotMin] = integer(1);
        slot[SlotShrink] = integer(2);
        // Join and end types are stored by their tuple value in the slots that a text drawer uses
        // for the box differences.
        slot[SlotDifferenceX] = zarn::parseValue(tuples::join_type, item[3]);
        slot[SlotDifferenceY] = zarn::parseValue(tuples::end_type, item[4]);
        colour(5, SlotFill);
        colour(6, SlotFrame);
        colour(7, SlotColour);
        setString(SlotString, item[8]);
        break;
    case DrawerArea:
        colour(0, SlotFill);
        colour(1, SlotFrame);
        colour(2, SlotColour);
        setString(SlotString, item[3]);
        break;
    case DrawerMark:
        slot[SlotInit] = integer(0);
        slot[SlotMin] = integer(1);
        slot[SlotShrink] = integer(2);
        break;
    default:
        break;
    }
}

std::u16string DrawerProps::property(int32_t code) const
{
    // Codes 30 to 32, and any others outside 1 to 29, address no drawer slot, so they print as
    // empty.
    if (!isDrawerCode(code))
        return {};
    // Entry 0 holds slot -1 and is never reached, because isDrawerCode excludes code 0; several
    // codes share a slot, for example 1, 8, 11 and 16 all address SlotInit.
    const CodeSlot& at = codeSlots[code];
    int32_t value = slot[at.slot];
    switch (at.kind) {
    case Kind::Integer:
    case Kind::Effect:
        return printNumber(value);
    // Reserved codes print as empty, although setProperty can store a parsed integer in
    // SlotReserved.
    case Kind::Empty:
        return {};
    case Kind::Join:
        return printName(tuples::join_type, value);
    case Kind::End:
        return printName(tuples::end_type, value);
    case Kind::Colour:
        return printColour(value);
    case Kind::String:
        return string(at.slot);
    }
    return {};
}

bool DrawerProps::setProperty(int32_t code, std::u16string_view value)
{
    // The drawer type is not consulted, so a code is applied to its slot whatever drawer the
    // record belongs to.
    if (!isDrawerCode(code))
        return false;
    const CodeSlot& at = codeSlots[code];
    switch (at.kind) {
    case Kind::Integer:
    case Kind::Empty:
        slot[at.slot] = zarn::parseInt(value);
        break;
    case Kind::Effect:
        slot[at.slot] = parseEffect(value);
        break;
    case Kind::Join:
        slot[at.slot] = zarn::parseValue(tuples::join_type, value);
        break;
    case Kind::End:
        slot[at.slot] = zarn::parseValue(tuples::end_type, value);
        break;
    case Kind::Colour:
        // An invalid colour leaves the slot unchanged, yet the call still returns true.
        parseColour(value, slot[at.slot]);
        break;
    case Kind::String:
        setString(at.slot, value);
        break;
    }
    return true;
}

std::u16string iconPropsTextWithoutFolders(const DrawerProps& props)
{
    // Works on a copy so that the caller's record keeps its full path; the shortened name enters
    // the pool through setString.
    DrawerProps reduced = props;
    reduced.setString(SlotString, zarn::fileName(props.string(SlotString)));
    return reduced.text(DrawerIcon);
}

}  // namespace styles

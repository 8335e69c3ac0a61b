/*
 * Looks up enumeration values by name and names by value in constant TuplePair tables, where entry
 * 0 holds the table's title and default and a null name ends the table. Every lookup scans from
 * entry 1, so the title entry is never matched. A failed parse returns the default and a failed
 * print returns an empty string, each logging a warning with the table title when warn is set. Two
 * tables are defined here: purpose and data_meaning.
 */
#include "zarn/tuple.h"

#include <cstring>

#include "zarn/Logger.h"
#include "zarn/text.h"

namespace zarn {

int32_t parseValue(const TuplePair* tuple, std::u16string_view name, bool warn)
{
    // The name is converted once so that each entry can be compared as a std::string against its
    // char* name.
    std::string narrow = toNarrow(name);
    // For example, parseValue(purpose, u"tmc") returns 512, while u"purpose" is not found because
    // entry 0 is skipped, so it yields the default 0.
    for (const TuplePair* p = tuple + 1; p->name; ++p)
        if (narrow == p->name)
            return p->value;
    if (warn) {
        // Copied into a std::u16string so that the logger gets a null-terminated buffer through
        // c_str().
        std::u16string text(name);
        std::u16string tupleTitle = toWide(tuple[0].name);
        logger().warning("Tuple::parseValueUnicode - parsing value '%ls' in '%ls' tuple failed",
                         text.c_str(), tupleTitle.c_str());
    }
    return tuple[0].value;
}

int32_t parseValue(const TuplePair* tuple, const char* name, bool warn)
{
    // A null name returns the default without a warning.
    if (!name)
        return tuple[0].value;
    // strcmp needs an exact, case-sensitive match.
    for (const TuplePair* p = tuple + 1; p->name; ++p)
        if (std::strcmp(name, p->name) == 0)
            return p->value;
    if (warn) {
        std::u16string text = toWide(name);
        std::u16string tupleTitle = toWide(tuple[0].name);
        logger().warning("Tuple::parseValueCodepage - parsing value '%ls' in '%ls' tuple failed",
                         text.c_str(), tupleTitle.c_str());
    }
    return tuple[0].value;
}

namespace {
const char* findName(const TuplePair* tuple, int32_t value)
{
    const char* found = nullptr;
    // There is no break, so the last matching entry wins; printValue(purpose, 0) finds nothing and
    // returns "".
    for (const TuplePair* p = tuple + 1; p->name; ++p)
        if (p->value == value)
            found = p->name;
    return found;
}
}  // namespace

std::string printValue(const TuplePair* tuple, int32_t value, bool warn)
{
    if (const char* name = findName(tuple, value))
        return name;
    if (warn) {
        std::u16string tupleTitle = toWide(tuple[0].name);
        logger().warning("Tuple::printValueCodepage - printing value '%d' from '%ls' tuple failed",
                         value, tupleTitle.c_str());
    }
    return "";
}

std::u16string printValueWide(const TuplePair* tuple, int32_t value, bool warn)
{
    if (const char* name = findName(tuple, value))
        return toWide(name);
    if (warn) {
        std::u16string tupleTitle = toWide(tuple[0].name);
        logger().warning("Tuple::printValueUnicode - printing value '%d' from '%ls' tuple failed",
                         value, tupleTitle.c_str());
    }
    return u"";
}

namespace tuples {

const TuplePair purpose[] = {
    {"purpose", 0},     {"region", 2},   {"outerworld", 4}, {"mainland", 8},
    {"postcode", 16},   {"import", 32},  {"speedcamera", 64}, {"m3d", 128},
    {"sound", 256},     {"tmc", 512},    {"image", 1024},   {"extrapoi", 2048},
    {"all", 4095},      {nullptr, 0},
};

const TuplePair data_meaning[] = {
    {"data_meaning", 0}, {"text", 16}, {"icon", 1}, {"line", 2},
    {"area", 4},         {"link", 8},  {"mark", 32}, {nullptr, 0},
};

}  // namespace tuples

}  // namespace zarn

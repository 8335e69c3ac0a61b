#pragma once
// Tuples: constant name tables through which enumerations are written to and
// read from configuration files. The first pair holds the tuple's own name and
// its default value; a null name ends the table.
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

struct TuplePair {
    const char* name;
    int32_t value;
};

// The value of the first entry named exactly `name`; else the default, with a
// "WRN" record when warn is set. The narrow form gives the default for null.
int32_t parseValue(const TuplePair* tuple, std::u16string_view name, bool warn = true);
int32_t parseValue(const TuplePair* tuple, const char* name, bool warn = true);

// The name of the last entry with that value; else "" (with a "WRN" record).
std::string printValue(const TuplePair* tuple, int32_t value, bool warn = true);
std::u16string printValueWide(const TuplePair* tuple, int32_t value, bool warn = true);

inline const char* tupleName(const TuplePair* tuple) { return tuple[0].name; }
inline int32_t tupleDefault(const TuplePair* tuple) { return tuple[0].value; }

namespace tuples {
extern const TuplePair purpose[];       // kind of map sheet
extern const TuplePair data_meaning[];  // kind of map object
}  // namespace tuples

}  // namespace zarn

#pragma once
// One source column that an import uses: its name in the source, the name
// shown for it (and used for its database attribute), its flags and its
// position among the source's columns.
//
// flags: bits 0-3 address role (ColumnRole), 0x20 text on the map, 0x40
// stored in the database table, 0x80 visible on the map.
#include <cstdint>
#include <string>
#include <string_view>

namespace import {

enum ColumnRole : uint8_t {
    RoleNone = 0,
    RolePostcode = 1,   // "pcd"
    RoleX = 2,          // "x"
    RoleCountry = 3,    // "country"
    RoleY = 4,          // "y"
    RoleSettlement = 5, // "settlement"
    RoleStreet = 6,     // "street"
    RoleNumber = 7,     // "number" (house number)
    RoleIcon = 8,       // "icon"
    RoleFilename = 9,   // "filename"
};

inline constexpr uint8_t columnRoleMask = 0x0F;
inline constexpr uint8_t columnTextOnMap = 0x20;
inline constexpr uint8_t columnStoredInTable = 0x40;
inline constexpr uint8_t columnVisibleOnMap = 0x80;

struct ImportColumn {
    std::u16string name;
    std::u16string displayName;
    uint8_t flags = 0;
    int16_t originalColumn = 0;

    uint8_t role() const { return flags & columnRoleMask; }
    bool textOnMap() const { return flags & columnTextOnMap; }
    bool storedInTable() const { return flags & columnStoredInTable; }
    bool visibleOnMap() const { return flags & columnVisibleOnMap; }

    bool operator==(const ImportColumn& other) const = default;
};

// The token of a role code; "" for 0 and for codes without a token.
std::u16string columnRoleName(uint8_t role);
// The codes of the known tokens of a comma-separated list combined with a
// bitwise OR; unknown tokens are ignored, blanks around a token too.
uint8_t parseColumnRoles(std::u16string_view text);

}  // namespace import

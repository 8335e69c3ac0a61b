#include "import/CoordinateColumns.h"

namespace import {

namespace {

// The position of a role in the list, -1 for roles that are not used.
int positionOf(uint8_t role) {
    switch (role) {
        case RolePostcode:
        case RoleX:
        case RoleCountry: return 0;
        case RoleY:
        case RoleSettlement: return 1;
        case RoleStreet: return 2;
        case RoleNumber: return 3;
        default: return -1;
    }
}

}  // namespace

std::vector<std::u16string> coordinateColumnNames(const std::vector<ImportColumn>& columns) {
    std::vector<std::u16string> names(4);
    for (const ImportColumn& column : columns) {
        int position = positionOf(column.role());
        if (position >= 0) names[size_t(position)] = column.name;
    }
    size_t used = 0;
    while (used < names.size() && !names[used].empty()) ++used;
    names.resize(used);
    return names;
}

}  // namespace import

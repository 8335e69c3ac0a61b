#pragma once
// The coordinate columns handed to ImportDataConnection::setCoordinateColumns,
// built from the address roles of the configuration's columns:
//   position 0: "pcd", "x", "country"   position 1: "y", "settlement"
//   position 2: "street"                position 3: "number"
// A later column of a position replaces an earlier one; other roles are not
// used. The list ends before its first empty position, so a coordinate
// source gives [x, y], a postcode source [postcode], an address source
// [country, settlement, street, number], and no position 0 gives [].
#include <string>
#include <vector>

#include "import/ImportColumn.h"

namespace import {

std::vector<std::u16string> coordinateColumnNames(const std::vector<ImportColumn>& columns);

}  // namespace import

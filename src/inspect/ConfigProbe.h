#pragma once
// A configuration tried before an import, writing nothing: it loads, its
// driver is served, its source opens, its named columns exist, and the
// first records convert: how many got a position, their bounding box in
// degrees, and the first rows that failed with the reason.
#include <cstdint>
#include <ostream>
#include <string>

namespace inspect {

inline constexpr int32_t probedRecords = 1000;
inline constexpr int32_t shownFailures = 5;

// The number of problems found (0: the import can start); prints the
// findings on out.
size_t probeConfiguration(const std::u16string& configPath, const std::u16string& idcPath, std::ostream& out);

}  // namespace inspect

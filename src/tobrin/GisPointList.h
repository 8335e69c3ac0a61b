#pragma once
// The point list of one part of a GIS record, as a line (open) or an area
// (closed) carries it:
//   1. a part with fewer points than the minimum (2 for a line, 3 for an
//      area) is refused;
//   2. the points are taken in order, skipping a point equal to the one just
//      taken;
//   3. an area is closed (its first point appended when the last differs),
//      then back-and-forth spikes are removed: wherever a point equals the
//      point two places before it in the remaining list, the earlier point
//      and the one between them go (A, B, A, C, D, A keeps A, C, D, A);
//   4. the list is accepted when it still holds the minimum number of points.
#include <vector>

#include "magma/model/TmPoint.h"

namespace tobrin {

using GisPoint = magma::TmPoint<int32_t>;

// The point list of a part; false (list unspecified) when it is refused.
bool makePointList(const std::vector<GisPoint>& part, bool area, std::vector<GisPoint>& list);

// Removes the back-and-forth spikes of a list in one pass.
void removeSpikes(std::vector<GisPoint>& list);

}  // namespace tobrin

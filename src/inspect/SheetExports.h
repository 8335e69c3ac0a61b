#pragma once
// The sheet written out for other tools:
//   GeoJSON (RFC 7946): one feature per map object, positions in degrees of
//     longitude and latitude, properties ID, NAME, NOTE (the object's row;
//     null when it has none), style, style_name, plot, object.
//     Icons, texts and marks are points, lines and links line strings, areas
//     polygons with their ring turned counter-clockwise.
//   CSV: one line per row of the relation: ID, NAME, NOTE and the position
//     (LON, LAT in degrees) of its object's anchor; empty when it has none.
#include <functional>
#include <ostream>

#include "inspect/SheetContents.h"

namespace inspect {

using Progress = std::function<void(size_t done, size_t total)>;

void writeGeoJson(SheetContents& contents, std::ostream& out, const Progress& progress = {});
void writeRowsCsv(SheetContents& contents, std::ostream& out, const Progress& progress = {});

}  // namespace inspect

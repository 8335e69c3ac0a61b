#pragma once
// The two readings of a whole sheet on the console:
//   summary  identity, archive header and properties, files with sizes,
//            objects by kind and style, plots, rows, link tables and whether
//            the links hold both ways.
//   check    every file decoded and cross-checked (archive blocks, identity
//            against the objects' bounds and the configuration, entity file,
//            relation, link tables both ways, icons); one line per problem.
#include <ostream>

#include "inspect/SheetContents.h"
#include "inspect/SheetExports.h"

namespace inspect {

// The number of problems met while reading (shown as "Problem: " lines).
size_t printSummary(SheetContents& contents, std::ostream& out, const Progress& progress = {});

// The problem count (0: the sheet is sound); prints each problem, or "OK".
size_t checkSheet(SheetContents& contents, std::ostream& out, const Progress& progress = {});

}  // namespace inspect

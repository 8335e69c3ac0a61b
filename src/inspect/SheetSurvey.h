#pragma once
// One pass over a sheet's objects, rows and link tables: counts by kind and
// style, the objects' bounds, and the links checked both ways (every object
// has exactly one row whose link leads back to it, every row exactly one
// object whose link leads back to it). Problems go into a ProblemList.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "inspect/ProblemList.h"
#include "inspect/SheetContents.h"
#include "magma/model/TmPoint.h"

namespace inspect {

struct SheetSurvey {
    size_t objects = 0;
    size_t plots = 0;
    std::map<std::pair<uint16_t, uint8_t>, size_t> byKindAndStyle;
    magma::TmRect<int32_t> bounds = magma::TmRect<int32_t>::empty();
    int largestShift = 0;
    size_t rows = 0;
    bool entitiesRead = false;
    bool rowsRead = false;
    bool linksRead = false;
    size_t linkProblems = 0;
};

// Reads what it can; a file that cannot be read is one problem and the parts
// that need it are left out. progress (may be empty) gets (done, total).
SheetSurvey surveySheet(SheetContents& contents, ProblemList& problems,
                        const std::function<void(size_t, size_t)>& progress = {});

// "icon", "line", "area", "link", "text", "mark", else the number.
std::string kindName(uint16_t kind);

}  // namespace inspect

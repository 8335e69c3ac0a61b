#pragma once
// How a reading cursor uses the indexes of its relation: the direct members
// of the predicate's top-level AND that compare an attribute with a constant
// or a parameter are offered to every index; the positions of the usable
// ones are intersected, so that the cursor visits only records that all of
// them name, in ascending order. Members under OR or NOT, "!=" and the
// not-forms never choose an index (the cursor scans); middle-like only a
// middle-search prefix index. In a read over
// several relations an equality with an attribute of a relation read before
// (the current major row) counts like an equality with a constant.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tie/engine/indexTtr.h"

namespace tie {
class predicate;
}

namespace tie_engine {

class relationTtr2;

// The conditions of these predicates (all of which must hold) that an index
// may serve; the attribute leaves of the cursor's relation are those bound to
// its values (one per attribute, in attribute order). With earlierRowsFixed,
// attribute leaves bound elsewhere (rows of relations read before this one)
// count as constants in equalities.
std::vector<indexCondition> indexConditions(const std::vector<tie::atom>& values,
                                            const std::vector<tie::predicate*>& predicates,
                                            bool earlierRowsFixed = false);

class indexChoice {
public:
    // Chooses the indexes for the predicates; false when none applies.
    bool choose(relationTtr2& relation, const std::vector<tie::atom>& values,
                const std::vector<tie::predicate*>& predicates, bool earlierRowsFixed = false);
    bool active() const { return !positions.empty(); }
    // The first record named by every chosen index, or -1.
    int64_t first() { return align(); }
    // The next such record after the current one, or -1.
    int64_t next();
    size_t positionCount() const { return positions.size(); }

private:
    int64_t align();

    std::vector<indexCondition> conditions;
    std::vector<std::unique_ptr<positionTtr>> positions;
};

}  // namespace tie_engine

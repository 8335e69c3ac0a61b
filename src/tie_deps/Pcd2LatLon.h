#pragma once
// The packed postcode lookup: the position of a postcode read straight from
// the packed relation of one postcode sheet (PostcodeRecipe.h names it),
// columns NAME, PACK2 and PACK3 (PackedPosition.h).
//
//   tie_deps::Pcd2LatLon lookup(core.database(), "britain_ta_pcd");
//   if (!lookup.ready()) warn(lookup.problem());
//   magma::TmPoint<int32_t> at = lookup.position("ab1 2cd");
#include <memory>
#include <string>

#include "magma/model/TmPoint.h"
#include "tie_deps/NameLookup.h"

namespace tie {
class base;
}

namespace tie_deps {

class Pcd2LatLon {
public:
    Pcd2LatLon(tie::base& database, const std::string& sheetId);
    // With another NAME lookup (a ChoosingNameLookup by default).
    Pcd2LatLon(std::unique_ptr<NameLookup> lookup, const std::string& sheetId);

    // Whether the relation can be read; problem() says why not.
    bool ready() const { return prepared; }
    const std::string& problem() const { return names->problem(); }
    const std::string& relation() const { return relationName; }

    // The postcode, upper-cased and without spaces, looked up; "no
    // position" for an empty postcode, one not found, or one stored without
    // a position.
    magma::TmPoint<int32_t> position(const std::string& postcode);

    // The form of a postcode that NAME holds.
    static std::string normalized(const std::string& postcode);

private:
    std::unique_ptr<NameLookup> names;
    std::string relationName;
    bool prepared = false;
    std::vector<tie::atom> row;
};

}  // namespace tie_deps

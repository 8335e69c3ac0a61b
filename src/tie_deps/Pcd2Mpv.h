#pragma once
// The postcode area lookup: a postcode's area identifier (UNID) is read from
// the relation "<sheet id>/pcd_area" (NAME, UNID) of a postcode sheet and
// resolved, with category 33, to the map objects that the sheet's link table
// names (Convert). Sheets are tried in the given order; the first that gives
// at least one object answers.
//
//   tie_deps::Pcd2Mpv lookup(core.database(), core.composer());
//   std::vector<magma::MpvReference> objects = lookup.objects(u"AB12CD", {"britain_ta_north"});
//   magma::TmPoint<int32_t> at = mpv2LatLon.position(objects);
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "magma/search/MpvReference.h"
#include "tie_deps/Convert.h"
#include "tie_deps/NameLookup.h"

namespace import {
class AnAtlasReader;
}
namespace tie {
class base;
}

namespace tie_deps {

class Pcd2Mpv {
public:
    static constexpr uint16_t areaCategory = 33;
    using LookupFactory = std::function<std::unique_ptr<NameLookup>()>;

    Pcd2Mpv(tie::base& database, import::AnAtlasReader& composer);
    // With another kind of NAME lookup (a ChoosingNameLookup by default).
    Pcd2Mpv(import::AnAtlasReader& composer, LookupFactory factory);

    std::vector<magma::MpvReference> objects(std::u16string_view postcode, const std::vector<std::string>& sheetIds);
    std::vector<magma::MpvReference> areaObjects(std::u16string_view postcode, const std::string& sheetId);

    // Why a sheet cannot answer ("" when it can): not known to the registry,
    // not installed, no readable area relation, no readable link table.
    std::string problemOf(const std::string& sheetId);

    Convert& converter() { return convert; }

private:
    NameLookup& lookupFor(const std::string& sheetId);

    import::AnAtlasReader& atlas;
    LookupFactory makeLookup;
    Convert convert;
    std::map<std::string, std::unique_ptr<NameLookup>> lookups;  // by sheet id, prepared
    std::vector<tie::atom> row;
};

}  // namespace tie_deps

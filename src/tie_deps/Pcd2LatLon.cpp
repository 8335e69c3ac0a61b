/*
 * Looks up a postcode's packed position: the postcode is normalized, widened and passed to a
 * NameLookup, which is prepared once on the sheet's packed relation for PACK2 and PACK3; a pair
 * that is found is decoded.
 */
#include "tie_deps/Pcd2LatLon.h"

#include "tie_deps/PackedPosition.h"
#include "tie_deps/PostcodeRecipe.h"
#include "zarn/text.h"

namespace tie_deps {

Pcd2LatLon::Pcd2LatLon(tie::base& database, const std::string& sheetId)
    : Pcd2LatLon(std::make_unique<ChoosingNameLookup>(database), sheetId)
{
}

Pcd2LatLon::Pcd2LatLon(std::unique_ptr<NameLookup> lookup, const std::string& sheetId)
    : names(std::move(lookup)), relationName(packedRelationOf(sheetId))
{
    // If prepare fails, prepared stays false and every position() call answers none.
    prepared = names->prepare(relationName, {"PACK2", "PACK3"});
}

std::string Pcd2LatLon::normalized(const std::string& postcode)
{
    std::string name;
    name.reserve(postcode.size());
    for (char c : postcode) {
        if (c == ' ')
            continue;
        // Only ASCII a-z are upper-cased, and other bytes pass unchanged: "ab1 2cd" becomes
        // "AB12CD".
        name += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return name;
}

magma::TmPoint<int32_t> Pcd2LatLon::position(const std::string& postcode)
{
    if (postcode.empty() || !prepared)
        return magma::TmPoint<int32_t>::none();
    // row is a member reused by every call; both columns must be present and not null before they
    // are decoded.
    if (!names->first(zarn::toWide(normalized(postcode)), row) || row.size() < 2 || row[0].isNull ||
        row[1].isNull)
        return magma::TmPoint<int32_t>::none();
    return decodePack(row[0].number, row[1].number);
}

}  // namespace tie_deps

#pragma once
// The postcode sheets a recipe names and which lookup serves them.
//
// A recipe "Postcode,<sheet id>,..." (the keyword compared without regard to
// case over its 8 characters) places records by postcode through the named
// installed sheets, tried in order. A single sheet whose id begins one of the
// packed relations "britain_ta_pcd/db_postcode" and
// "britain_ta_pcd_detailed/db_postcode_detailed" is read directly
// (Pcd2LatLon, packed coordinates); otherwise the sheets' postcode areas are
// resolved to map objects (Pcd2Mpv).
//
// The registry knows no number for "britain_ta_pcd_detailed": a detailed
// sheet is found only once the registry knows it, and until then the
// composer skips it as a postcode sheet of an unknown name.
#include <string>
#include <vector>

namespace tie_deps {

// Whether the recipe's first item is the postcode keyword.
bool isPostcodeRecipe(const std::string& recipe);
// The items after the keyword (the sheet ids).
std::vector<std::string> postcodeSheets(const std::string& recipe);
// Whether a single sheet id selects the packed lookup.
bool isPackedPostcodeSheet(const std::string& sheetId);
// "<id>/db_postcode_detailed" when the id contains "detailed", else
// "<id>/db_postcode".
std::string packedRelationOf(const std::string& sheetId);
// "<id>/pcd_area".
std::string areaRelationOf(const std::string& sheetId);

}  // namespace tie_deps

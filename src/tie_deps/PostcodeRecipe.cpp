/*
 * Recognizes postcode recipes, splits out their sheet ids and builds the relation names of a
 * postcode sheet.
 */
#include "tie_deps/PostcodeRecipe.h"

#include <string_view>

#include "zarn/text.h"

namespace tie_deps {

namespace {

constexpr const char* packedRelations[] = {
    "britain_ta_pcd/db_postcode",
    "britain_ta_pcd_detailed/db_postcode_detailed",
};

}  // namespace

bool isPostcodeRecipe(const std::string& recipe)
{
    static const char* key = "postcode";
    // Only the first 8 characters count, so "POSTCODE,x" and "postcodes" both pass.
    if (recipe.size() < 8)
        return false;
    for (size_t i = 0; i < 8; ++i) {
        char c = recipe[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != key[i])
            return false;
    }
    return true;
}

std::vector<std::string> postcodeSheets(const std::string& recipe)
{
    std::vector<std::string> parts = zarn::split(recipe, ",", true);
    // A recipe of the keyword alone gives no sheets; "Postcode,a,b" gives {"a", "b"}.
    if (parts.size() <= 1)
        return {};
    return std::vector<std::string>(parts.begin() + 1, parts.end());
}

bool isPackedPostcodeSheet(const std::string& sheetId)
{
    if (sheetId.empty())
        return false;
    // The id must be a prefix of a relation path: "britain_ta_pcd" matches, and so does
    // "britain_ta".
    for (const char* relation : packedRelations)
        if (std::string_view(relation).substr(0, sheetId.size()) == sheetId)
            return true;
    return false;
}

std::string packedRelationOf(const std::string& sheetId)
{
    // Any id that contains "detailed" gets the detailed relation.
    bool detailed = sheetId.find("detailed") != std::string::npos;
    return sheetId + (detailed ? "/db_postcode_detailed" : "/db_postcode");
}

std::string areaRelationOf(const std::string& sheetId)
{
    return sheetId + "/pcd_area";
}

}  // namespace tie_deps

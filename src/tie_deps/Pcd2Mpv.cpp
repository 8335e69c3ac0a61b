/*
 * Maps a postcode to map objects through the sheets' area relations. Each sheet gets a NAME
 * lookup, created and prepared on first use, which gives the UNID. Convert then resolves the UNID
 * with category 33 and the sheet's registry number.
 */
#include "tie_deps/Pcd2Mpv.h"

#include "import/AtlasComposer.h"
#include "import/SheetRegistry.h"
#include "tie_deps/PostcodeRecipe.h"

namespace tie_deps {

Pcd2Mpv::Pcd2Mpv(tie::base& database, import::AnAtlasReader& composer)
    : Pcd2Mpv(composer, [&database] { return std::make_unique<ChoosingNameLookup>(database); })
{
}

Pcd2Mpv::Pcd2Mpv(import::AnAtlasReader& composer, LookupFactory factory)
    : atlas(composer), makeLookup(std::move(factory))
{
    convert.init(composer);
}

NameLookup& Pcd2Mpv::lookupFor(const std::string& sheetId)
{
    // operator[] inserts an empty pointer for a new sheet. The lookup is then kept whatever
    // prepare returned, and its problem() carries any failure.
    auto& lookup = lookups[sheetId];
    if (!lookup) {
        lookup = makeLookup();
        lookup->prepare(areaRelationOf(sheetId), {"UNID"});
    }
    return *lookup;
}

std::vector<magma::MpvReference> Pcd2Mpv::objects(std::u16string_view postcode,
                                                   const std::vector<std::string>& sheetIds)
{
    // Sheets are tried in order. A sheet whose lookup finds nothing, or whose objects resolve to
    // nothing, passes to the next.
    for (const std::string& id : sheetIds) {
        std::vector<magma::MpvReference> found = areaObjects(postcode, id);
        if (!found.empty())
            return found;
    }
    return {};
}

std::vector<magma::MpvReference> Pcd2Mpv::areaObjects(std::u16string_view postcode, const std::string& sheetId)
{
    if (postcode.empty())
        return {};
    if (!lookupFor(sheetId).first(postcode, row) || row.empty() || row[0].isNull)
        return {};
    uint16_t sheet = import::SheetRegistry::instance().idOf(sheetId);
    // The UNID is narrowed to 32 bits for the DatabaseKey.
    return convert.resolve({DatabaseKey{areaCategory, sheet, uint32_t(row[0].number)}});
}

std::string Pcd2Mpv::problemOf(const std::string& sheetId)
{
    // The checks run in the order registry, installation, area lookup, link table. Reaching the
    // lookup check also creates and prepares the sheet's lookup.
    uint16_t sheet = import::SheetRegistry::instance().idOf(sheetId);
    if (sheet == import::SheetRegistry::unknownNumber)
        return "the sheet id '" + sheetId + "' is not known to the sheet registry";
    if (atlas.sheetsById(sheetId).empty())
        return "the sheet '" + sheetId + "' is not installed";
    NameLookup& lookup = lookupFor(sheetId);
    if (!lookup.problem().empty())
        return lookup.problem();
    if (!convert.openLinkTable(sheet))
        return convert.problem();
    return {};
}

}  // namespace tie_deps

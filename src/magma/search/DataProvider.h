#pragma once
// The installed sheets' graphic entity files, seen by the entity search: one
// loader per entity data item of format 6 that the source (the atlas
// composer) lists, the pool the loaders open their files from (loaders of
// one file share it), and the element sets they fill (EntityHolder).
//
// An area of interest, when set, is the area test the loaders are opened
// with: a sheet whose extent does not meet the area (touching its border
// counts as meeting it) is skipped and its references yield nothing. Sheets
// loaded before stay loaded; sheets skipped before are tested again against
// the new area.
//
// References are delivered in batches: consecutive references of the same
// category and sheet, at most 100 at a time, sorted by plot and object
// number when asked, go to the loader of that category and sheet. An
// imported sheet keeps all its objects in one file of the vendor category
// 255, whatever category its link tables were asked for: when a sheet has no
// file of the reference's category, its file of category 255 serves.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "magma/model/TmPoint.h"
#include "magma/search/EntityDataSource.h"
#include "magma/search/EntityFilePool.h"
#include "magma/search/EntityHolder.h"
#include "magma/search/EntityLoader6.h"
#include "magma/search/EntityProcessor.h"
#include "magma/search/MpvReference.h"

namespace magma {

class DataProvider {
public:
    static constexpr size_t batchSize = 100;
    static constexpr uint16_t vendorCategory = 255;

    explicit DataProvider(EntityHolder& holder);

    // Replaces the loaders by one per readable item of the source. A failure
    // of the source is logged; the loaders made so far stay.
    void setSource(EntityDataSource& source);
    // Makes the key's element set available (the loaders open their files on
    // first use) or drops it.
    void load(uint16_t key, uint32_t flags);
    void unload(uint16_t key);
    bool isLoaded(uint16_t key) const { return loadedKeys.count(key) != 0; }

    void setArea(const TmRect<int32_t>& area);
    // The area test of the current area (none without an area).
    const EntityLoader6::AreaTest& areaTest() const { return test; }

    void process(EntityProcessor& processor, const std::vector<MpvReference>& references, bool sort);

    EntityHolder& holder() { return sets; }
    EntityFilePool& files() { return pool; }
    const std::vector<std::unique_ptr<EntityLoader6>>& loaders() const { return loaderList; }
    // The loader of a category and sheet (see above), or null.
    EntityLoader6* loaderFor(uint16_t category, uint16_t sheet) const;

private:
    EntityHolder& sets;
    EntityFilePool pool;  // before the loaders, which hold its readers
    EntityLoader6::AreaTest test;
    std::vector<std::unique_ptr<EntityLoader6>> loaderList;  // by category, sheet, path
    std::set<uint16_t> loadedKeys;
};

}  // namespace magma

#pragma once
// One graphic entity file (format 6) of an installed sheet, opened through
// the provider's file pool on first use and read plot by plot for the
// entity search.
//
// States: 0 not opened yet, 1 skipped (the caller's area test refused the
// sheet's extent), 2 failed or empty, 3 loaded. Opening runs once: a state
// above 1 is kept, while a skipped sheet is tested again by the next open
// (with the area test then given). A file that cannot be opened or read is
// logged once and stays in state 2: its references yield nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "magma/model/MpvElements.h"
#include "magma/model/TmPoint.h"
#include "magma/reader/MefReader6.h"
#include "magma/search/EntityDataSource.h"
#include "magma/search/EntityFilePool.h"

namespace magma {

class EntityLoader6 {
public:
    enum State { NotOpened = 0, Skipped = 1, Failed = 2, Loaded = 3 };
    // Tells whether a sheet's extent (in map units) is of interest.
    using AreaTest = std::function<bool(const TmRect<int32_t>&)>;

    EntityLoader6(EntityDataItem item, EntityFilePool& pool);

    // Reads the directory, the plot tree and the configuration; with an area
    // test, a sheet whose extent does not pass it is skipped.
    int open(const AreaTest& areaTest = {});
    int state() const { return current; }

    const EntityDataItem& item() const { return data; }
    uint16_t sheet() const { return data.sheet; }
    uint16_t category() const { return data.category; }
    const std::u16string& path() const { return data.path; }
    // The sheet's layer name (the narrow text of the configuration section)
    // and plot tree; empty unless loaded.
    const std::string& name() const;
    const BlockPlot6& plotTree() const;
    // The extent of the whole sheet: the boxes of its plot tree joined
    // (empty unless loaded).
    TmRect<int32_t> extent() const;

    // Appends the object (plot, meat) of a loaded file to the set with the
    // identity (sheet, plot, meat, category); false when the file is not
    // loaded or has no such object.
    bool deliver(uint16_t plot, uint16_t meat, uint16_t category, MpvElements<int32_t>& set);

private:
    EntityDataItem data;
    EntityFilePool& files;
    std::shared_ptr<MefReader6> reader;  // from the pool, held while loaded
    int current = NotOpened;
    MpvObject<int32_t> scratch;
};

}  // namespace magma

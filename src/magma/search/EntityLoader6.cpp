/*
 * Opens one entity file through the shared pool, tests the extent of its plot tree against the
 * area, and keeps the reader only when the file passes. It then delivers single objects into
 * element sets.
 */
#include "magma/search/EntityLoader6.h"

#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace magma {

namespace {

// Joins the map boxes of nodes that have a record or a non-empty box; with none, the result stays
// empty.
TmRect<int32_t> extentOf(const BlockPlot6& tree)
{
    TmRect<int32_t> box = TmRect<int32_t>::empty();
    for (const PlotNode6& node : tree.nodes()) {
        if (node.record < 0 && node.emptyBox())
            continue;
        box.join(BlockPlot6::mapBox(node));
    }
    return box;
}

}  // namespace

EntityLoader6::EntityLoader6(EntityDataItem item, EntityFilePool& pool) : data(std::move(item)), files(pool) {}

int EntityLoader6::open(const AreaTest& areaTest)
{
    // Any state ordered after Skipped is returned as it is, so only unopened or skipped loaders
    // try again.
    if (current > Skipped)
        return current;
    try {
        std::string error;
        std::shared_ptr<MefReader6> opened = files.open(data.path, error);
        if (!opened)
            ZARN_THROW("%s", error.c_str());
        // A skipped loader drops its reader here, so the pool may close the file until a later
        // test passes.
        if (areaTest && !areaTest(extentOf(opened->plotTree()))) {
            current = Skipped;  // the file is let go until the next test passes
            return current;
        }
        // A file without any plot record counts as failed, not loaded.
        if (opened->plots().empty()) {
            current = Failed;
            return current;
        }
        reader = std::move(opened);
        current = Loaded;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        current = Failed;
    }
    return current;
}

const std::string& EntityLoader6::name() const
{
    static const std::string none;
    return reader ? reader->layerName() : none;
}

const BlockPlot6& EntityLoader6::plotTree() const
{
    static const BlockPlot6 none;
    return reader ? reader->plotTree() : none;
}

TmRect<int32_t> EntityLoader6::extent() const
{
    return extentOf(plotTree());
}

bool EntityLoader6::deliver(uint16_t plot, uint16_t meat, uint16_t category, MpvElements<int32_t>& set)
{
    if (current != Loaded)
        return false;
    {
        // The reader is shared through the pool, so its mutex is held for the read into the reused
        // scratch object.
        synchronisation::MutexLocker lock(files.mutex());
        if (!reader->loadObject(plot, meat, scratch))
            return false;
    }
    scratch.base.sheet = data.sheet;
    scratch.base.plot = plot;
    scratch.base.meat = meat;
    scratch.base.category = category;
    set.add(scratch.view());
    return true;
}

}  // namespace magma

#include "magma/search/EntityLoader6.h"

#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace magma {

namespace {

// The extent of the whole sheet: the box of the plot tree's root.
TmRect<int32_t> sheetExtent(const BlockPlot6& tree)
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

EntityLoader6::EntityLoader6(EntityDataItem item) : data(std::move(item)) {}

int EntityLoader6::open(const AreaTest& areaTest)
{
    if (current > Skipped)
        return current;
    try {
        if (!reader.open(data.path))
            ZARN_THROW("%s", reader.lastError().c_str());
        if (areaTest && !areaTest(sheetExtent(reader.plotTree()))) {
            current = Skipped;
            return current;
        }
        current = reader.plots().empty() ? Failed : Loaded;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        reader.close();
        current = Failed;
    }
    return current;
}

bool EntityLoader6::deliver(uint16_t plot, uint16_t meat, uint16_t category, MpvElements<int32_t>& set)
{
    if (open() != Loaded)
        return false;
    if (!reader.loadObject(plot, meat, scratch))
        return false;
    scratch.base.sheet = data.sheet;
    scratch.base.plot = plot;
    scratch.base.meat = meat;
    scratch.base.category = category;
    set.add(scratch.view());
    return true;
}

}  // namespace magma

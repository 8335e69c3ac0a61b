/*
 * Builds one EntityLoader6 per readable item of the source, ordered by category, sheet and path.
 * It hands batches of references to the loader that serves their category and sheet. The area test
 * set by setArea is what each loader is opened with. load and unload only add or drop element sets
 * in the holder and record their keys.
 */
#include "magma/search/DataProvider.h"

#include <algorithm>
#include <tuple>

#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace magma {

DataProvider::DataProvider(EntityHolder& holder) : sets(holder) {}

void DataProvider::setSource(EntityDataSource& source)
{
    // The old loaders go first, so a source that throws leaves only the loaders pushed before the
    // throw.
    loaderList.clear();
    try {
        for (EntityDataItem& item : source.entityDataItems())
            if (item.readable())
                loaderList.push_back(std::make_unique<EntityLoader6>(std::move(item), pool));
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    }
    // The sort is stable, so equal keys keep the source's order, and loaderFor returns the
    // earliest exact match in that order.
    std::stable_sort(loaderList.begin(), loaderList.end(), [](const auto& a, const auto& b) {
        return std::tie(a->item().category, a->item().sheet, a->item().path) <
               std::tie(b->item().category, b->item().sheet, b->item().path);
    });
}

void DataProvider::setArea(const TmRect<int32_t>& area)
{
    // Both rectangles must be non-empty and overlap with borders included. Example: an extent with
    // maxX 10 meets an area with minX 10.
    test = [area](const TmRect<int32_t>& extent) {
        return !extent.isEmpty() && !area.isEmpty() && extent.minX <= area.maxX && extent.maxX >= area.minX &&
               extent.minY <= area.maxY && extent.maxY >= area.minY;
    };
}

void DataProvider::load(uint16_t key, uint32_t)
{
    sets.add(key);
    loadedKeys.insert(key);
}

void DataProvider::unload(uint16_t key)
{
    sets.drop(key);
    loadedKeys.erase(key);
}

// An exact category match wins even when a vendor-category file of the sheet came earlier;
// otherwise the first vendor file found serves.
EntityLoader6* DataProvider::loaderFor(uint16_t category, uint16_t sheet) const
{
    EntityLoader6* vendorFile = nullptr;
    for (const auto& loader : loaderList) {
        if (loader->sheet() != sheet)
            continue;
        if (loader->category() == category)
            return loader.get();
        if (loader->category() == vendorCategory && !vendorFile)
            vendorFile = loader.get();
    }
    return vendorFile;
}

void DataProvider::process(EntityProcessor& processor, const std::vector<MpvReference>& references, bool sort)
{
    std::vector<MpvReference> batch;
    size_t i = 0;
    // A batch ends at 100 references or at a change of sheet or category. Example: 250 references
    // of one sheet and category give batches of 100, 100 and 50, each asking the loader to open.
    while (i < references.size()) {
        const MpvReference& first = references[i];
        batch.clear();
        while (i < references.size() && batch.size() < batchSize && references[i].sheet == first.sheet &&
               references[i].category == first.category)
            batch.push_back(references[i++]);
        if (sort)
            std::sort(batch.begin(), batch.end());
        EntityLoader6* loader = loaderFor(first.category, first.sheet);
        // Without a loader, or with a loader that is not loaded, the batch's references are
        // dropped without notice.
        if (!loader || loader->open(test) != EntityLoader6::Loaded)
            continue;
        for (const MpvReference& reference : batch)
            processor.take(*loader, reference);
    }
}

}  // namespace magma

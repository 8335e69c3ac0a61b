/*
 * Resolves a batch of references to one mean position. The holder, provider and finder are made
 * together on the first request, and an area set before that is kept and handed to the provider
 * then. Only one category's element sets stay loaded; a batch of another category unloads them and
 * loads its own.
 */
#include "magma/search/Mpv2LatLon.h"

#include "magma/search/DataProvider.h"
#include "magma/search/EntityHolder.h"
#include "magma/search/FindProcessor.h"

namespace magma {

Mpv2LatLon::Mpv2LatLon(EntityDataSource& source, uint32_t flags) : composer(source), flagWord(flags) {}

Mpv2LatLon::~Mpv2LatLon() = default;

void Mpv2LatLon::setArea(const TmRect<int32_t>& area)
{
    areaOfInterest = area;
    // Without a provider yet, the area is only stored and is applied when the provider is made.
    if (provider)
        provider->setArea(area);
}

TmPoint<int32_t> Mpv2LatLon::position(const std::vector<MpvReference>& references)
{
    if (references.empty())
        return TmPoint<int32_t>::none();
    uint16_t category = references.front().category;
    if (!holder) {
        holder = std::make_unique<EntityHolder>();
        provider = std::make_unique<DataProvider>(*holder);
        provider->setSource(composer);
        if (areaOfInterest)
            provider->setArea(*areaOfInterest);
        processor = std::make_unique<FindProcessor>(*provider);
    }
    uint16_t key = EntityHolder::categoryKey(category);
    // Reloads when the category changes, and also when the provider reports the key not loaded;
    // loadedCategory 0 means nothing was loaded, so there is nothing to unload.
    if (category != loadedCategory || !provider->isLoaded(key)) {
        if (loadedCategory != 0) {
            provider->unload(EntityHolder::categoryKey(loadedCategory));
            holder->drop(loadedCategory);
        }
        holder->add(category);
        holder->add(key);
        provider->load(key, flagWord);
        loadedCategory = category;
    }
    if (!processor->find(references, key))
        return TmPoint<int32_t>::none();
    return processor->mean();
}

}  // namespace magma

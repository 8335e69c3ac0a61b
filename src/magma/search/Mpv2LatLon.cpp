#include "magma/search/Mpv2LatLon.h"

#include "magma/search/DataProvider.h"
#include "magma/search/EntityHolder.h"
#include "magma/search/FindProcessor.h"

namespace magma {

namespace {

struct Mean {
    int64_t x = 0;
    int64_t y = 0;
    int64_t count = 0;

    void add(TmPoint<int32_t> p)
    {
        x += p.x;
        y += p.y;
        ++count;
    }
    TmPoint<int32_t> value() const
    {
        if (count == 0)
            return TmPoint<int32_t>::none();
        return {int32_t(x / count), int32_t(y / count)};
    }
};

}  // namespace

Mpv2LatLon::Mpv2LatLon(EntityDataSource& source, uint32_t flags) : composer(source), flagWord(flags) {}

Mpv2LatLon::~Mpv2LatLon() = default;

TmPoint<int32_t> Mpv2LatLon::representative(const MpvView<int32_t>& object)
{
    const MpvBase<int32_t>& base = object.base;
    if (base.hasPoint())
        return base.point();
    int32_t n = object.usableVertices();
    if (n < 1)
        return TmPoint<int32_t>::none();
    switch (base.kind) {
    case KindLine:
    case KindLink:
        return object.points[n / 2];
    case KindArea: {
        // The closing vertex repeats the first: counted once.
        if (n > 1 && object.points[n - 1] == object.points[0])
            --n;
        Mean mean;
        for (int32_t i = 0; i < n; ++i)
            mean.add(object.points[i]);
        return mean.value();
    }
    default:
        return TmPoint<int32_t>::none();
    }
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
        processor = std::make_unique<FindProcessor>(*provider);
    }
    uint16_t key = EntityHolder::categoryKey(category);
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
    const MpvElements<int32_t>& found = *holder->find(key);
    Mean mean;
    for (int32_t i = 0; i < found.count(); ++i) {
        TmPoint<int32_t> p = representative(found.view(i));
        if (!p.isNone())
            mean.add(p);
    }
    return mean.value();
}

}  // namespace magma

#include "magma/search/FindProcessor.h"

namespace magma {

FindProcessor::FindProcessor(DataProvider& provider) : data(provider) {}

bool FindProcessor::find(const std::vector<MpvReference>& references, uint16_t key)
{
    searchBox = TmRect<int32_t>::empty();
    target = data.holder().find(key);
    if (!target)
        return false;
    target->clear();
    data.process(*this, references, true);
    target->sort();
    for (int32_t i = 0; i < target->count(); ++i)
        searchBox.join(target->bounds(i));
    target = nullptr;
    return true;
}

void FindProcessor::take(EntityLoader6& loader, const MpvReference& reference)
{
    if (target)
        loader.deliver(reference.plot, reference.meat, reference.category, *target);
}

}  // namespace magma

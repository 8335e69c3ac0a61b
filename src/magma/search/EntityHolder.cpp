/*
 * Keeps one lazily created element set per key. add keeps an existing set, drop of an absent key
 * does nothing, and find returns null for it.
 */
#include "magma/search/EntityHolder.h"

namespace magma {

MpvElements<int32_t>& EntityHolder::add(uint16_t key)
{
    auto& set = sets[key];
    if (!set)
        set = std::make_unique<MpvElements<int32_t>>();
    return *set;
}

void EntityHolder::drop(uint16_t key)
{
    sets.erase(key);
}

MpvElements<int32_t>* EntityHolder::find(uint16_t key)
{
    auto found = sets.find(key);
    return found == sets.end() ? nullptr : found->second.get();
}

}  // namespace magma

#pragma once
// The element sets of the entity search, one per 16-bit data key. The
// objects of category c are held under the key c + 4096.
#include <cstdint>
#include <map>
#include <memory>

#include "magma/model/MpvElements.h"

namespace magma {

class EntityHolder {
public:
    static constexpr uint16_t categoryKey(uint16_t category) { return uint16_t(category + 4096); }

    // Adds an empty set under the key (an existing one is kept).
    MpvElements<int32_t>& add(uint16_t key);
    // Drops the key's set.
    void drop(uint16_t key);
    // The key's set, or null.
    MpvElements<int32_t>* find(uint16_t key);

private:
    std::map<uint16_t, std::unique_ptr<MpvElements<int32_t>>> sets;
};

}  // namespace magma

#pragma once
// Collects the objects named by a list of references into an element set of
// the holder, and the box around them.
#include <cstdint>
#include <vector>

#include "magma/model/MpvElements.h"
#include "magma/model/TmPoint.h"
#include "magma/search/DataProvider.h"
#include "magma/search/EntityProcessor.h"

namespace magma {

class FindProcessor : public EntityProcessor {
public:
    explicit FindProcessor(DataProvider& provider);

    // Clears the key's set and the box, lets the provider deliver every
    // referenced object into the set and sorts it. False when the holder has
    // no set under the key.
    bool find(const std::vector<MpvReference>& references, uint16_t key);

    void take(EntityLoader6& loader, const MpvReference& reference) override;

    // The box around the objects found by the last find().
    const TmRect<int32_t>& box() const { return searchBox; }

private:
    DataProvider& data;
    MpvElements<int32_t>* target = nullptr;
    TmRect<int32_t> searchBox = TmRect<int32_t>::empty();
};

}  // namespace magma

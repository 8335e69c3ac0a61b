#pragma once
// What the data provider hands the referenced objects to, one by one.
#include "magma/search/MpvReference.h"

namespace magma {

class EntityLoader6;

class EntityProcessor {
public:
    virtual ~EntityProcessor() = default;
    // The object named by the reference, read through the loader of its
    // sheet and category.
    virtual void take(EntityLoader6& loader, const MpvReference& reference) = 0;
};

}  // namespace magma

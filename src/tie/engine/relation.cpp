/*
 * Finds an attribute of the heading by exact name, returning the first match or null.
 */
#include "tie/engine/relation.h"

namespace tie_engine {

const tie::attrInfo* relation::findAttribute(const std::string& attrName) const {
    for (const tie::attrInfo& a : attributes()) {
        if (a.name == attrName)
            return &a;
    }
    return nullptr;
}

}  // namespace tie_engine

/*
 * Builds attribute descriptions. The constructor sets only the type of value, so value stays null,
 * and length accepts only the two text types.
 */
#include "tie/attrInfo.h"

#include "tie/tieError.h"

namespace tie {

attrInfo::attrInfo(std::string attrName, int type, unsigned length)
    : name(std::move(attrName)), declaredLength(length) {
    value.type = type;
}

unsigned attrInfo::length() const {
    if (value.type != _string && value.type != _wstring)
        TIE_THROW("attrInfo::length can be called only for _string or _wstring types");
    return declaredLength;
}

}  // namespace tie

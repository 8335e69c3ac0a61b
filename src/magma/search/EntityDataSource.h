#pragma once
// Where the graphic entity files of the installed sheets are: the atlas
// composer answers this (import/AtlasComposer.h), the entity search reads it.
//
// An entity data item names one graphic entity file of one sheet, the
// category whose objects it holds, and the format number of the sheet's data
// (its identity's data version). Only items of a format number above 40 and
// other than 1000 hold entity files of format 6.
#include <cstdint>
#include <string>
#include <vector>

namespace magma {

struct EntityDataItem {
    uint16_t sheet = 0xFFFF;   // sheet number in the registry
    uint16_t category = 0;     // category of the objects the file holds
    std::u16string path;       // archive paths allowed
    uint32_t format = 0;       // data version of the sheet

    // The entity search reads this item.
    bool readable() const { return format > 40 && format != 1000; }
};

class EntityDataSource {
public:
    virtual ~EntityDataSource() = default;
    virtual std::vector<EntityDataItem> entityDataItems() = 0;
};

}  // namespace magma

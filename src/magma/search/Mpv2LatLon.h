#pragma once
// The position of a list of map objects of the installed sheets: the mean of
// one representative point per object found (FindProcessor says which
// point). Means sum in 64 bits and divide by the count, truncating toward
// zero. An empty list, or no object found, gives the point "no position".
// With an area of interest, sheets whose extent does not meet it are not
// read (DataProvider). The first
// reference's category selects the data that is loaded: the element sets
// of that category stay loaded until a list of another category comes.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "magma/model/MpvObject.h"
#include "magma/model/TmPoint.h"
#include "magma/search/EntityDataSource.h"
#include "magma/search/MpvReference.h"

namespace magma {

class DataProvider;
class EntityHolder;
class FindProcessor;

class Mpv2LatLon {
public:
    Mpv2LatLon(EntityDataSource& source, uint32_t flags = 0);
    ~Mpv2LatLon();

    TmPoint<int32_t> position(const std::vector<MpvReference>& references);

    // Restricts the search to sheets whose extent meets the area.
    void setArea(const TmRect<int32_t>& area);

private:
    EntityDataSource& composer;
    uint32_t flagWord;
    uint16_t loadedCategory = 0;
    std::optional<TmRect<int32_t>> areaOfInterest;
    std::unique_ptr<EntityHolder> holder;
    std::unique_ptr<DataProvider> provider;
    std::unique_ptr<FindProcessor> processor;
};

}  // namespace magma

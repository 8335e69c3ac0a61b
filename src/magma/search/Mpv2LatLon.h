#pragma once
// The position of a list of map objects of the installed sheets: the mean of
// one representative point per object found.
//
//   icon, text, mark   its point
//   line, link         its middle vertex (index n / 2 of its n vertices)
//   area               the mean of its vertices; the vertex list repeats the
//                      first vertex at its end, and that closing vertex is
//                      not counted a second time
//
// Means sum in 64 bits and divide by the count, truncating toward zero. An
// empty list, or no object found, gives the point "no position". The first
// reference's category selects the data that is loaded: the element sets
// of that category stay loaded until a list of another category comes.
#include <cstdint>
#include <memory>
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

    // The representative point of one object (see above); none for an
    // object without one.
    static TmPoint<int32_t> representative(const MpvView<int32_t>& object);

private:
    EntityDataSource& composer;
    uint32_t flagWord;
    uint16_t loadedCategory = 0;
    std::unique_ptr<EntityHolder> holder;
    std::unique_ptr<DataProvider> provider;
    std::unique_ptr<FindProcessor> processor;
};

}  // namespace magma

#pragma once
// Collects the objects named by a list of references into an element set of
// the holder, and what the callers of a search read from them:
//
//   the box around the objects found;
//   the point array: one representative point per object found (objects
//   without one, such as a line without vertices, give none);
//   the position set: for each of these points, the object's index in the
//   sorted element set and the point;
//   the distance set: for each position, its planar distance from the mean
//   of the points, through a planar projector with the recipe "[Null()]"
//   (milliseconds of arc taken as planar numbers).
//
// Representative points:
//   icon, text, mark   its point
//   line, link         its middle vertex (index n / 2 of its n vertices)
//   area               the mean of its vertices; the vertex list repeats the
//                      first vertex at its end, and that closing vertex is
//                      not counted a second time
// Means sum in 64 bits and divide by the count, truncating toward zero.
#include <cstdint>
#include <vector>

#include "convertor/PlanarProjector.h"
#include "magma/model/MpvElements.h"
#include "magma/model/MpvObject.h"
#include "magma/model/TmPoint.h"
#include "magma/search/DataProvider.h"
#include "magma/search/EntityProcessor.h"
#include "magma/search/MpvPosition.h"

namespace magma {

class FindProcessor : public EntityProcessor {
public:
    static constexpr const char* nullRecipe = "[Null()]";

    explicit FindProcessor(DataProvider& provider);

    // Clears the sets and the box, selects the null projection, lets the
    // provider deliver every referenced object into the key's set and sorts
    // it; then fills box, points, positions and distances. False when the
    // holder has no set under the key.
    bool find(const std::vector<MpvReference>& references, uint16_t key);

    void take(EntityLoader6& loader, const MpvReference& reference) override;

    // Of the last find():
    const TmRect<int32_t>& box() const { return searchBox; }
    const PointArray<int32_t>& points() const { return pointArray; }
    const MpvPositionSet& positions() const { return positionSet; }
    const MpvDistanceSet& distances() const { return distanceSet; }
    // The mean of the points; "no position" when there are none.
    TmPoint<int32_t> mean() const;

    const convertor::PlanarProjector& projector() const { return planar; }

    // The representative point of one object (see above); none for an
    // object without one.
    static TmPoint<int32_t> representative(const MpvView<int32_t>& object);

private:
    void measure(const MpvElements<int32_t>& found);

    DataProvider& data;
    convertor::PlanarProjector planar;
    MpvPositionSet positionSet;
    MpvDistanceSet distanceSet;
    PointArray<int32_t> pointArray;
    TmRect<int32_t> searchBox = TmRect<int32_t>::empty();
    MpvElements<int32_t>* target = nullptr;
};

}  // namespace magma

/*
 * Gathers the objects a batch of references names into one element set of the holder, then
 * measures that set. find() resets every output and looks up the target set. The data provider
 * then calls take() once per reference, and the sheet's loader appends the object. Next the set is
 * sorted, and measure() derives the box, one representative point per object, the positions and
 * the planar distances from the sorted set. target is non-null only while find() runs, so a take()
 * call outside a search appends nothing.
 */
#include "magma/search/FindProcessor.h"

#include <cmath>

namespace magma {

namespace {

// Sums in 64 bits so that many 32-bit coordinates cannot overflow before the division; e.g. points
// (3,1) and (4,2) sum to (7,3) with count 2, giving (3,1).
struct Mean {
    int64_t x = 0;
    int64_t y = 0;
    int64_t count = 0;

    void add(TmPoint<int32_t> p)
    {
        x += p.x;
        y += p.y;
        ++count;
    }
    TmPoint<int32_t> value() const
    {
        // No points gives the "none" point instead of a division by zero.
        if (count == 0)
            return TmPoint<int32_t>::none();
        return {int32_t(x / count), int32_t(y / count)};
    }
};

}  // namespace

FindProcessor::FindProcessor(DataProvider& provider) : data(provider)
{
    planar.setRecipe(nullRecipe);
}

TmPoint<int32_t> FindProcessor::representative(const MpvView<int32_t>& object)
{
    const MpvBase<int32_t>& base = object.base;
    // An object that carries a single point uses it, whatever its kind.
    if (base.hasPoint())
        return base.point();
    int32_t n = object.usableVertices();
    if (n < 1)
        return TmPoint<int32_t>::none();
    switch (base.kind) {
    case KindLine:
    case KindLink:
        // With n = 5 this is index 2, the middle vertex; with n = 4 it is also index 2, the upper
        // of the two middle ones.
        return object.points[n / 2];
    case KindArea: {
        // The closing vertex repeats the first: counted once.
        if (n > 1 && object.points[n - 1] == object.points[0])
            --n;
        // E.g. the ring (0,0),(2,0),(2,2),(0,2),(0,0) has n = 5, is cut to 4, and its mean is
        // (1,1).
        Mean mean;
        for (int32_t i = 0; i < n; ++i)
            mean.add(object.points[i]);
        return mean.value();
    }
    default:
        return TmPoint<int32_t>::none();
    }
}

bool FindProcessor::find(const std::vector<MpvReference>& references, uint16_t key)
{
    // Outputs are reset before the key lookup, so a failed find leaves empty results rather than
    // those of the previous search.
    searchBox = TmRect<int32_t>::empty();
    positionSet.clear();
    distanceSet.clear();
    pointArray.clear();
    planar.setRecipe(nullRecipe);
    target = data.holder().find(key);
    if (!target)
        return false;
    target->clear();
    data.process(*this, references, true);
    // The set is sorted before measuring, so position indices refer to the sorted order.
    target->sort();
    measure(*target);
    target = nullptr;
    return true;
}

void FindProcessor::take(EntityLoader6& loader, const MpvReference& reference)
{
    if (target)
        loader.deliver(reference.plot, reference.meat, reference.category, *target);
}

TmPoint<int32_t> FindProcessor::mean() const
{
    Mean sum;
    for (const TmPoint<int32_t>& p : pointArray)
        sum.add(p);
    return sum.value();
}

void FindProcessor::measure(const MpvElements<int32_t>& found)
{
    for (int32_t i = 0; i < found.count(); ++i) {
        searchBox.join(found.bounds(i));
        TmPoint<int32_t> p = representative(found.view(i));
        if (p.isNone())
            continue;
        pointArray.add(p);
        // Objects without a point are skipped, so a position's element index can differ from its
        // index in the position set.
        positionSet.add({i, p});
    }
    if (positionSet.empty())
        return;
    // Every distance is taken from the mean of all points, with both ends passed through the
    // projector first.
    TmPoint<int32_t> centre = mean();
    convertor::Point from{centre.x, centre.y};
    planar.toSource(from);
    for (int32_t i = 0; i < positionSet.count(); ++i) {
        convertor::Point to{positionSet[i].at.x, positionSet[i].at.y};
        planar.toSource(to);
        double dx = double(to.x) - double(from.x);
        double dy = double(to.y) - double(from.y);
        distanceSet.add({i, std::hypot(dx, dy)});
    }
}

}  // namespace magma

/*
 * Computes the bounding box and the representative point of a map object seen through a view,
 * choosing the rule by the record's kind. Both functions read vertices only up to usableVertices,
 * so a record count larger than the vertex list never reads past the list, and a count below 1
 * reads none.
 */
#include "magma/model/MpvObject.h"

namespace magma {

TmRect<int32_t> bounds(const MpvView<int32_t>& object)
{
    TmRect<int32_t> box = TmRect<int32_t>::empty();
    const MpvBase<int32_t>& b = object.base;
    switch (b.kind) {
    case KindIcon:
    case KindMark:
        box.join(b.point());
        break;
    case KindText:
        box.join(b.point());
        box.join(houseBounds(b.text.houseFormat, object.house, static_cast<size_t>(object.houseSize)));
        break;
    case KindLine:
    case KindArea:
    case KindLink: {
        int32_t n = object.usableVertices();
        for (int32_t i = 0; i < n; ++i)
            box.join(object.points[i]);
        if (b.kind == KindLink)
            box.join(houseBounds(b.link.houseFormat, object.house, static_cast<size_t>(object.houseSize)));
        break;
    }
    default:
        break;
    }
    return box;
}

TmPoint<int32_t> anchor(const MpvView<int32_t>& object)
{
    const MpvBase<int32_t>& b = object.base;
    switch (b.kind) {
    case KindIcon:
    case KindText:
    case KindMark:
        return b.point();
    case KindLine:
    case KindLink: {
        int32_t n = object.usableVertices();
        // Middle vertex by index n / 2: five vertices give index 2, and four vertices also give
        // index 2, the later of the two middle ones.
        return n > 0 ? object.points[n / 2] : TmPoint<int32_t>::none();
    }
    case KindArea: {
        int32_t n = object.usableVertices();
        if (n <= 0)
            return TmPoint<int32_t>::none();
        // Sums in 64 bits so that many coordinates near the int32 limits cannot overflow; the
        // division truncates toward zero, so x values 1 and 2 give 3 / 2 = 1.
        int64_t sx = 0;
        int64_t sy = 0;
        for (int32_t i = 0; i < n; ++i) {
            sx += object.points[i].x;
            sy += object.points[i].y;
        }
        return {static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n)};
    }
    default:
        return TmPoint<int32_t>::none();
    }
}

}  // namespace magma

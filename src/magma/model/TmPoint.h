#pragma once
// Points and boxes in the map's coordinate unit: signed 32-bit integers in
// thousandths of an arc second (longitude -180..180 degrees is
// -648000000..648000000); x is the easting, y the northing. The point
// (INT32_MAX, INT32_MAX) means "no position".
#include <algorithm>
#include <cstdint>
#include <limits>

#include "magma/model/ItemSet.h"

namespace magma {

template <typename T>
struct TmPoint {
    T x;
    T y;

    static constexpr TmPoint none() { return {std::numeric_limits<T>::max(), std::numeric_limits<T>::max()}; }
    constexpr bool isNone() const { return x == std::numeric_limits<T>::max() && y == std::numeric_limits<T>::max(); }
    friend constexpr bool operator==(const TmPoint& a, const TmPoint& b) = default;
};

// A bounding box, bounds inclusive. The empty box has the minimum at
// INT32_MAX and the maximum at INT32_MIN, so that joining any point to it
// gives that point's box.
template <typename T>
struct TmRect {
    T minX;
    T minY;
    T maxX;
    T maxY;

    static constexpr TmRect empty()
    {
        return {std::numeric_limits<T>::max(), std::numeric_limits<T>::max(),
                std::numeric_limits<T>::min(), std::numeric_limits<T>::min()};
    }
    constexpr bool isEmpty() const { return minX > maxX || minY > maxY; }

    void join(const TmPoint<T>& p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    void join(const TmRect& r)
    {
        if (r.isEmpty())
            return;
        minX = std::min(minX, r.minX);
        minY = std::min(minY, r.minY);
        maxX = std::max(maxX, r.maxX);
        maxY = std::max(maxY, r.maxY);
    }
    // r lies wholly inside this box.
    constexpr bool contains(const TmRect& r) const
    {
        return r.minX >= minX && r.maxX <= maxX && r.minY >= minY && r.maxY <= maxY;
    }
    constexpr bool contains(const TmPoint<T>& p) const
    {
        return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
    }
    friend constexpr bool operator==(const TmRect& a, const TmRect& b) = default;
};

// A scratch vertex list.
template <typename T>
class PointArray : public ItemSet<TmPoint<T>, 0x200> {
public:
    void add(T x, T y) { ItemSet<TmPoint<T>, 0x200>::add(TmPoint<T>{x, y}); }
    using ItemSet<TmPoint<T>, 0x200>::add;
};

}  // namespace magma

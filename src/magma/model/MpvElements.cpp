/*
 * Stores map-object records in a sorted pool, keeps their variable parts in side pools, and hands
 * the records back as views or owning objects. add copies a record, moves its vertices, texts,
 * house bytes and picture bytes into the pools, and rewrites the payload to hold pool positions.
 * view turns those positions back into pointers and string views, and object copies a view into
 * owned storage. The records stay ordered by Less through a lazy flag: add clears it, and sort
 * restores it with a stable sort. sort is called by find, and by add when asked. The text pools
 * hold NUL-terminated texts after a leading NUL, and position 0 stands for the empty text.
 */
#include "magma/model/MpvElements.h"

#include <algorithm>
#include <functional>

namespace magma {

namespace {

// Only these kind codes are stored; add rejects any other with -1.
bool knownKind(uint16_t kind)
{
    switch (kind) {
    case KindNone:
    case KindIcon:
    case KindLine:
    case KindArea:
    case KindLink:
    case KindText:
    case KindMark:
        return true;
    default:
        return false;
    }
}

// A text ends at its first NUL in the pools.
std::u16string_view untilNul(std::u16string_view text)
{
    // Cutting at the first NUL keeps every stored text free of NULs, so at() can find each text's
    // end by its terminator.
    size_t n = text.find(u'\0');
    return n == std::u16string_view::npos ? text : text.substr(0, n);
}

}  // namespace

// --- Text pools

template <typename T, typename Less>
void MpvElements<T, Less>::TextPool::reset(bool release)
{
    chars.clear(release);
    starts.clear(release);
    // The hash index holds positions into chars, so it has to be emptied together with chars.
    index.clear();
}

template <typename T, typename Less>
std::u16string_view MpvElements<T, Less>::TextPool::at(int32_t position) const
{
    // Position 0 is the shared leading NUL, and positions out of range also give the empty view. A
    // valid position reads up to the terminator that append wrote.
    if (position <= 0 || position >= chars.count())
        return {};
    return std::u16string_view(chars.data() + position);
}

template <typename T, typename Less>
int32_t MpvElements<T, Less>::TextPool::append(std::u16string_view text)
{
    text = untilNul(text);
    if (text.empty())
        return 0;
    // The leading NUL that every empty text refers to.
    if (chars.count() == 0)
        chars.add(u'\0');
    // For "ab" in an empty pool: NUL at 0, 'a' and 'b' at 1 and 2, NUL at 3, and the returned
    // position is 1.
    int32_t position = chars.append(text.data(), static_cast<int32_t>(text.size()));
    chars.add(u'\0');
    starts.add(position);
    return position;
}

template <typename T, typename Less>
int32_t MpvElements<T, Less>::TextPool::share(std::u16string_view text)
{
    text = untilNul(text);
    if (text.empty())
        return 0;
    // Texts are indexed by hash, and collisions are resolved by comparing the stored text. Equal
    // texts share one position, while different texts with equal hashes each get their own.
    size_t hash = std::hash<std::u16string_view>()(text);
    auto range = index.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (at(it->second) == text)
            return it->second;
    int32_t position = append(text);
    // Only texts stored through share enter the index, so texts added by a plain append are never
    // matched here.
    index.emplace(hash, position);
    return position;
}

// --- The collection

template <typename T, typename Less>
MpvElements<T, Less>::MpvElements() = default;

template <typename T, typename Less>
int32_t MpvElements<T, Less>::storeHouse(const uint8_t* data, int32_t size)
{
    // A null pointer or a negative size stores a zero length, so view later sees an empty house
    // block rather than none.
    if (!data || size < 0)
        size = 0;
    uint8_t length[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                         static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    // The returned position is that of the 4-byte length, which is written low byte first; view
    // reads the length there and takes the data from position + 4.
    int32_t position = houses.append(length, 4);
    houses.append(data, size);
    return position;
}

template <typename T, typename Less>
int32_t MpvElements<T, Less>::add(const MpvView<T>& object, bool sortNow)
{
    const MpvBase<T>& given = object.base;
    if (!knownKind(given.kind))
        return -1;
    // The identity is looked up only while the records are sorted. If it is already present, that
    // record's position is returned and nothing is stored.
    if (sorted && records.count() > 0) {
        int32_t present = find(MpvIdentity::of(given));
        if (present >= 0)
            return present;
    }

    // The copy keeps the kind and counts of the given record; only pool positions are overwritten
    // below.
    MpvBase<T> r = given;
    auto storeVertices = [&](int32_t count) {
        // Exactly `count` vertices are kept (missing ones as "no position").
        int32_t n = std::max(count, 0);
        // For a line with count 4 and only 2 points given, the 2 are copied and 2 "no position"
        // vertices follow, so the pool always holds count vertices.
        int32_t have = std::min(n, object.points ? object.pointCount : 0);
        int32_t position = vertices.append(object.points, have);
        for (int32_t i = have; i < n; ++i)
            vertices.add(TmPoint<T>::none());
        return position;
    };
    switch (given.kind) {
    case KindIcon:
        // Labels are appended without sharing, while the two link texts below are shared among
        // links with equal text.
        r.icon.label = labels.append(object.text);
        break;
    case KindLine:
    case KindArea:
        r.line.points = storeVertices(given.line.count);
        break;
    case KindLink:
        r.link.points = storeVertices(given.link.count);
        r.link.first = firsts.share(object.text);
        r.link.second = seconds.share(object.second);
        // Without house numbers the position is -1; view skips it because the format is 0.
        r.link.house = given.link.houseFormat != 0 ? storeHouse(object.house, object.houseSize) : -1;
        break;
    case KindText:
        r.text.text = labels.append(object.text);
        r.text.house = given.text.houseFormat != 0 ? storeHouse(object.house, object.houseSize) : -1;
        break;
    case KindMark: {
        int32_t n = std::max(given.mark.size, 0);
        // As with vertices, the record's own size decides the byte count, and grow zero-fills any
        // bytes not supplied.
        int32_t have = std::min(n, object.picture ? object.pictureSize : 0);
        r.mark.bytes = pictures.append(object.picture, have);
        pictures.grow(n - have);
        break;
    }
    default:
        break;
    }
    int32_t position = records.add(r);
    // Every addition clears the flag, even one that lands in order, so the next find or sort sorts
    // again.
    sorted = false;
    if (!sortNow)
        return position;
    sort();
    // The stable sort keeps the new record after any equal one.
    auto last = std::upper_bound(records.begin(), records.end(), r, Less());
    return static_cast<int32_t>(last - records.begin()) - 1;
}

template <typename T, typename Less>
void MpvElements<T, Less>::sort()
{
    // The sort is stable, so records with equal identity keep their insertion order.
    if (!sorted && records.count() > 1)
        std::stable_sort(records.begin(), records.end(), Less());
    sorted = true;
}

template <typename T, typename Less>
int32_t MpvElements<T, Less>::find(const MpvIdentity& identity)
{
    sort();
    auto it = std::lower_bound(records.begin(), records.end(), identity, Less());
    // lower_bound gives the first record not ordered before the identity; only an exact match of
    // all four fields counts as found.
    if (it == records.end() || !(MpvIdentity::of(*it) == identity))
        return -1;
    return static_cast<int32_t>(it - records.begin());
}

template <typename T, typename Less>
void MpvElements<T, Less>::clear(bool release)
{
    records.clear(release);
    vertices.clear(release);
    labels.reset(release);
    firsts.reset(release);
    seconds.reset(release);
    houses.clear(release);
    pictures.clear(release);
    // An empty collection counts as sorted.
    sorted = true;
}

template <typename T, typename Less>
int32_t MpvElements<T, Less>::byteSize() const
{
    return records.byteSize() + vertices.byteSize() + labels.byteSize() + firsts.byteSize() +
           seconds.byteSize() + houses.byteSize() + pictures.byteSize();
}

template <typename T, typename Less>
MpvView<T> MpvElements<T, Less>::view(int32_t i) const
{
    const MpvBase<T>& r = records[i];
    MpvView<T> v;
    v.base = r;
    auto useVertices = [&](int32_t position, int32_t count) {
        // An empty pool gives a null pointer, which object() checks before copying.
        v.points = vertices.data() ? vertices.data() + position : nullptr;
        v.pointCount = std::max(count, 0);
    };
    auto useHouse = [&](int32_t format, int32_t position) {
        // Format 0, position -1, or a length prefix that would run past the pool leaves the view's
        // house fields as they were constructed.
        if (format == 0 || position < 0 || position + 4 > houses.count())
            return;
        const uint8_t* p = houses.data() + position;
        // Reassembles the little-endian length written by storeHouse.
        v.houseSize = int32_t(p[0]) | int32_t(p[1]) << 8 | int32_t(p[2]) << 16 | int32_t(p[3]) << 24;
        v.house = p + 4;
    };
    switch (r.kind) {
    case KindIcon:
        v.text = labels.at(r.icon.label);
        break;
    case KindLine:
    case KindArea:
        useVertices(r.line.points, r.line.count);
        break;
    case KindLink:
        useVertices(r.link.points, r.link.count);
        v.text = firsts.at(r.link.first);
        v.second = seconds.at(r.link.second);
        useHouse(r.link.houseFormat, r.link.house);
        break;
    case KindText:
        v.text = labels.at(r.text.text);
        useHouse(r.text.houseFormat, r.text.house);
        break;
    case KindMark:
        // As with vertices, an empty picture pool gives a null pointer, and a negative stored size
        // reads as 0.
        v.picture = pictures.data() ? pictures.data() + r.mark.bytes : nullptr;
        v.pictureSize = std::max(r.mark.size, 0);
        break;
    default:
        break;
    }
    return v;
}

template <typename T, typename Less>
MpvObject<T> MpvElements<T, Less>::object(int32_t i) const
{
    // The view points into the pools, which may move when they grow; object copies everything out
    // so that the result outlives such changes.
    MpvView<T> v = view(i);
    MpvObject<T> o;
    o.base = v.base;
    if (v.points)
        o.points.assign(v.points, v.points + v.pointCount);
    o.text = std::u16string(v.text);
    o.second = std::u16string(v.second);
    if (v.house)
        o.house.assign(v.house, v.house + v.houseSize);
    if (v.picture)
        o.picture.assign(v.picture, v.picture + v.pictureSize);
    return o;
}

// The one instantiation defined here, for int32_t coordinates with MpvEntitiesLesser ordering.
template class MpvElements<int32_t, MpvEntitiesLesser>;

}  // namespace magma

#pragma once
// MpvElements<T, Less>: a set of map objects together with all their
// variable parts. Pools, in order:
//   records        ItemSet<MpvBase<T>, 0x80>
//   vertices       ItemSet<TmPoint<T>, 0x400>   of lines, areas and links
//   three text pools, each characters ItemSet<char16_t, 0x800> with the start
//   positions of its texts ItemSet<int32_t, 0x400>:
//                  labels of icons and texts; first texts of links; second
//                  texts of links
//   house bytes    ItemSet<uint8_t, 0x1000>: per object a uint32 byte count,
//                  then the encoded house numbers (HouseNumbers.h)
//   picture bytes  ItemSet<uint8_t, 0x1000>     of marks
//   sorted flag    true for a new, empty collection
//
// A text pool begins with one NUL character, to which every empty text
// refers; every other text is stored with its terminating NUL. Records refer
// to their parts by position, so references survive the growth of a pool.
//
// Rules of add: in a sorted collection an object whose identity is already
// present is not added again (the present one is returned); vertices, icon
// and text labels, house bytes and picture bytes are always appended; link
// texts already present in their pool are shared.
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "magma/model/ItemSet.h"
#include "magma/model/MpvBase.h"
#include "magma/model/MpvObject.h"
#include "magma/model/TmPoint.h"

namespace magma {

template <typename T, typename Less = MpvEntitiesLesser>
class MpvElements {
public:
    using Record = MpvBase<T>;
    using Records = ItemSet<MpvBase<T>, 0x80>;
    using Vertices = ItemSet<TmPoint<T>, 0x400>;
    using Chars = ItemSet<char16_t, 0x800>;
    using Starts = ItemSet<int32_t, 0x400>;
    using Bytes = ItemSet<uint8_t, 0x1000>;

    MpvElements();
    MpvElements(const MpvElements& other) = default;
    MpvElements& operator=(const MpvElements& other) = default;
    MpvElements(MpvElements&& other) noexcept = default;
    MpvElements& operator=(MpvElements&& other) noexcept = default;
    virtual ~MpvElements() = default;

    // Adds a copy of the object (see the rules above) and returns the
    // position of its record (after sorting, when sortNow is set), or of the
    // present record with the same identity in a sorted collection. A kind
    // outside the known ones stores nothing and gives -1.
    int32_t add(const MpvView<T>& object, bool sortNow = false);

    // Stable merge sort by Less when unsorted with more than one record.
    void sort();
    bool isSorted() const { return sorted; }

    // Sorts if needed; the position of the record with that identity, or -1.
    int32_t find(const MpvIdentity& identity);

    // Clears every pool as ItemSet::clear does.
    void clear(bool release = false);

    // The sum of the pools' byteSize.
    int32_t byteSize() const;

    int32_t count() const { return records.count(); }
    const Record& operator[](int32_t i) const { return records[i]; }
    // Identity fields may be changed through this; the collection counts as
    // unsorted afterwards.
    Record& record(int32_t i)
    {
        sorted = false;
        return records[i];
    }

    // The object at position i with its parts in the pools (valid until the
    // collection changes), or copied out.
    MpvView<T> view(int32_t i) const;
    MpvObject<T> object(int32_t i) const;

    TmRect<T> bounds(int32_t i) const { return magma::bounds(view(i)); }
    TmPoint<T> anchor(int32_t i) const { return magma::anchor(view(i)); }

    // Pool access for writers and tests.
    const Records& recordPool() const { return records; }
    const Vertices& vertexPool() const { return vertices; }
    const Chars& labelChars() const { return labels.chars; }
    const Chars& firstChars() const { return firsts.chars; }
    const Chars& secondChars() const { return seconds.chars; }
    const Bytes& housePool() const { return houses; }
    const Bytes& picturePool() const { return pictures; }

private:
    // Characters and start positions of one text pool.
    struct TextPool {
        Chars chars;
        Starts starts;
        // Link pools only: hash of a text -> its start, for sharing.
        std::unordered_multimap<size_t, int32_t> index;

        void reset(bool release);
        std::u16string_view at(int32_t position) const;
        int32_t append(std::u16string_view text);
        int32_t share(std::u16string_view text);
        int32_t byteSize() const { return chars.byteSize() + starts.byteSize(); }
    };

    int32_t storeHouse(const uint8_t* data, int32_t size);

    Records records;
    Vertices vertices;
    TextPool labels;
    TextPool firsts;
    TextPool seconds;
    Bytes houses;
    Bytes pictures;
    bool sorted = true;
};

extern template class MpvElements<int32_t, MpvEntitiesLesser>;

}  // namespace magma

#pragma once
// MpvBase<T>: the fixed-size record of one map object.
//
//   field     type     meaning
//   sheet     uint16   atlas sheet that owns the object ("import" for ours)
//   plot      uint16   plot that holds the object; 0 before splitting
//   meat      uint16   ordinal of the object within its plot; 0 before numbering
//   category  uint16   map category; imported objects carry 255
//   style     uint8    index of the import style that draws the object
//   flags     uint8    0x08: linked to a database row
//   kind      uint16   a data meaning (MpvKind)
//   payload   by kind  see the payload structs below
//
// The identity of an object is (sheet, plot, meat, category); objects are
// ordered by MpvEntitiesLesser: plot, meat, sheet, category.
//
// The variable parts of an object (vertices, texts, house-number data,
// picture bytes) live in the pools of an MpvElements collection; the payload
// refers to them by position in those pools (so a pool may move when it
// grows). A record that is not stored in a collection travels as an
// MpvObject (MpvObject.h), which carries its variable parts itself.
#include <cstdint>
#include <cstring>

#include "magma/model/TmPoint.h"

namespace magma {

// Kind codes: the values of the "data_meaning" tuple.
enum MpvKind : uint16_t {
    KindNone = 0,
    KindIcon = 1,
    KindLine = 2,
    KindArea = 4,
    KindLink = 8,
    KindText = 16,
    KindMark = 32,
};

// The flag of an object linked to a database row.
inline constexpr uint8_t FlagLinked = 0x08;

// The category of imported objects.
inline constexpr uint16_t ImportCategory = 255;

template <typename T>
struct MpvIconPayload {
    T x;
    T y;
    int32_t label;  // text position in the label pool
};

// Lines and areas (an area's last vertex repeats the first).
template <typename T>
struct MpvShapePayload {
    int32_t points;  // position of the first vertex in the vertex pool
    int32_t count;   // vertex count
};

template <typename T>
struct MpvLinkPayload {
    int32_t points;
    int32_t count;
    int32_t first;        // text position in the first-text pool
    int32_t second;       // text position in the second-text pool
    int32_t houseFormat;  // HouseFormat
    int32_t house;        // position in the house byte pool (when houseFormat is not 0)
};

template <typename T>
struct MpvTextPayload {
    T x;
    T y;
    int32_t text;         // text position in the label pool
    int32_t houseFormat;  // HouseFormat
    int32_t house;        // position in the house byte pool (when houseFormat is not 0)
};

template <typename T>
struct MpvMarkPayload {
    T x;
    T y;
    int32_t format;  // MarkFormat
    int32_t size;    // byte count
    int32_t bytes;   // position in the picture byte pool
};

template <typename T>
struct MpvBase {
    uint16_t sheet;
    uint16_t plot;
    uint16_t meat;
    uint16_t category;
    uint8_t style;
    uint8_t flags;
    uint16_t kind;
    union {
        MpvIconPayload<T> icon;
        MpvShapePayload<T> line;
        MpvShapePayload<T> area;
        MpvLinkPayload<T> link;
        MpvTextPayload<T> text;
        MpvMarkPayload<T> mark;
    };

    // All fields zero, kind "none".
    MpvBase() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

    bool sameIdentity(const MpvBase& o) const
    {
        return sheet == o.sheet && plot == o.plot && meat == o.meat && category == o.category;
    }

    // Lines, areas and links keep vertices.
    bool hasVertices() const { return kind == KindLine || kind == KindArea || kind == KindLink; }
    // Icons, texts and marks sit at one point.
    bool hasPoint() const { return kind == KindIcon || kind == KindText || kind == KindMark; }
    // The vertex count of lines, areas and links; 0 otherwise.
    int32_t vertexCount() const { return hasVertices() ? line.count : 0; }
    // The point of icons, texts and marks; none otherwise.
    TmPoint<T> point() const { return hasPoint() ? TmPoint<T>{icon.x, icon.y} : TmPoint<T>::none(); }
    void setPoint(TmPoint<T> p)
    {
        icon.x = p.x;
        icon.y = p.y;
    }
    // House-number format of links and texts; 0 ("none") otherwise.
    int32_t houseFormat() const
    {
        return kind == KindLink ? link.houseFormat : kind == KindText ? text.houseFormat : 0;
    }
};

// The identity of a map object.
struct MpvIdentity {
    uint16_t sheet;
    uint16_t plot;
    uint16_t meat;
    uint16_t category;

    template <typename T>
    static MpvIdentity of(const MpvBase<T>& b)
    {
        return {b.sheet, b.plot, b.meat, b.category};
    }
    friend bool operator==(const MpvIdentity& a, const MpvIdentity& b) = default;
};

// Orders by plot, then meat, then sheet, then category, each ascending.
struct MpvEntitiesLesser {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const
    {
        if (a.plot != b.plot)
            return a.plot < b.plot;
        if (a.meat != b.meat)
            return a.meat < b.meat;
        if (a.sheet != b.sheet)
            return a.sheet < b.sheet;
        return a.category < b.category;
    }
};

}  // namespace magma

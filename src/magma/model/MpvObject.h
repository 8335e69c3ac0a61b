#pragma once
// A map object outside a collection, and a read-only view of one.
//
// MpvObject owns its variable parts: a data connection builds one per source
// record, the import cache reads one back from its text form, and
// MpvElements::add copies one into its pools. MpvView is the same object seen
// through pointers (into an MpvObject or into the pools of a collection);
// bounds, anchor and the text form work on views.
//
// Which parts an object uses, by kind:
//   icon  base.icon (x, y)               text = label
//   line  base.line.count, points        (area: last vertex repeats the first)
//   link  base.link.count, points        text = first text, second = second
//         text, base.link.houseFormat,   house = encoded house numbers
//   text  base.text (x, y)               text, base.text.houseFormat, house
//   mark  base.mark (x, y, format, size) picture = the picture bytes
// The pool positions inside base are ignored outside a collection. The vertex
// count of a shape is the record's count; the list normally holds that many
// vertices (an object read with a count below 1 keeps that count and holds the
// single point "no position").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "magma/model/HouseNumbers.h"
#include "magma/model/MpvBase.h"
#include "magma/model/TmPoint.h"

namespace magma {

template <typename T>
struct MpvView {
    MpvBase<T> base;
    const TmPoint<T>* points = nullptr;
    int32_t pointCount = 0;       // vertices in the list
    std::u16string_view text;     // icon label, text, first text of a link
    std::u16string_view second;   // second text of a link
    const uint8_t* house = nullptr;
    int32_t houseSize = 0;
    const uint8_t* picture = nullptr;
    int32_t pictureSize = 0;

    // The vertices that the record's count covers (never more than the list).
    int32_t usableVertices() const
    {
        int32_t n = base.vertexCount();
        return n < pointCount ? (n > 0 ? n : 0) : pointCount;
    }
};

template <typename T>
struct MpvObject {
    MpvBase<T> base;
    std::vector<TmPoint<T>> points;
    std::u16string text;
    std::u16string second;
    std::vector<uint8_t> house;
    std::vector<uint8_t> picture;

    MpvView<T> view() const
    {
        MpvView<T> v;
        v.base = base;
        v.points = points.data();
        v.pointCount = static_cast<int32_t>(points.size());
        v.text = text;
        v.second = second;
        v.house = house.data();
        v.houseSize = static_cast<int32_t>(house.size());
        v.picture = picture.data();
        v.pictureSize = static_cast<int32_t>(picture.size());
        return v;
    }
    operator MpvView<T>() const { return view(); }

    // Builders. Identity, style and flags stay as they are (zero for a new
    // object).
    static MpvObject icon(TmPoint<T> at, std::u16string label = {})
    {
        MpvObject o;
        o.base.kind = KindIcon;
        o.base.setPoint(at);
        o.text = std::move(label);
        return o;
    }
    // kind is KindLine or KindArea.
    static MpvObject shape(MpvKind kind, std::vector<TmPoint<T>> vertices)
    {
        MpvObject o;
        o.base.kind = kind;
        o.base.line.count = static_cast<int32_t>(vertices.size());
        o.points = std::move(vertices);
        return o;
    }
    static MpvObject linkObject(std::vector<TmPoint<T>> vertices, std::u16string first = {},
                                std::u16string secondText = {})
    {
        MpvObject o;
        o.base.kind = KindLink;
        o.base.link.count = static_cast<int32_t>(vertices.size());
        o.points = std::move(vertices);
        o.text = std::move(first);
        o.second = std::move(secondText);
        return o;
    }
    static MpvObject textObject(TmPoint<T> at, std::u16string value)
    {
        MpvObject o;
        o.base.kind = KindText;
        o.base.setPoint(at);
        o.text = std::move(value);
        return o;
    }
    static MpvObject markObject(TmPoint<T> at, int32_t format, std::vector<uint8_t> bytes)
    {
        MpvObject o;
        o.base.kind = KindMark;
        o.base.setPoint(at);
        o.base.mark.format = format;
        o.base.mark.size = static_cast<int32_t>(bytes.size());
        o.picture = std::move(bytes);
        return o;
    }

    // House numbers of links and texts (ignored for other kinds).
    void setHouse(const HouseQuadBase& quad) { setHouseBytes(HouseBrblerel, quad.encode()); }
    void setHouse(const HousePointBase& positions) { setHouseBytes(HouseCoordinate, positions.encode()); }
    void clearHouse() { setHouseBytes(HouseNone, {}); }
    void setHouseBytes(int32_t format, std::vector<uint8_t> bytes)
    {
        if (base.kind == KindLink)
            base.link.houseFormat = format;
        else if (base.kind == KindText)
            base.text.houseFormat = format;
        else
            return;
        house = format == HouseNone ? std::vector<uint8_t>{} : std::move(bytes);
    }

    // Vertices of lines, areas and links: replaces the list and the count.
    void setVertices(std::vector<TmPoint<T>> vertices)
    {
        if (!base.hasVertices())
            return;
        base.line.count = static_cast<int32_t>(vertices.size());
        points = std::move(vertices);
    }
};

// The bounding box of an object: its point for icons and marks; its vertices
// for lines and areas; its vertices joined with its coordinate house numbers
// for links; its point joined with its coordinate house numbers for texts;
// the empty box for "none".
TmRect<int32_t> bounds(const MpvView<int32_t>& object);

// One representative point: the point of icons, texts and marks; the middle
// vertex (index count / 2) of lines and links; the mean of all vertices of an
// area; "no position" otherwise and for an empty vertex list.
TmPoint<int32_t> anchor(const MpvView<int32_t>& object);

}  // namespace magma

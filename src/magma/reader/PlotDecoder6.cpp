/*
 * Splits a plot record into tagged chunks and decodes the first chunk, which must be the shapes
 * chunk, into an object list and one shared point list. Each later chunk that suits the layer kind
 * then attaches texts, house numbers, pictures or link data to those objects. Texts and pictures
 * are kept only as byte offsets into the decoder's own copy of the record. object and appendTo
 * rebuild map objects from those offsets, the point list and the encoded house data, so their
 * results belong to the record decoded last. Every inconsistency stops the decode through
 * ByteReader::fail.
 */
#include "magma/reader/PlotDecoder6.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "magma/mef/CoordinateWidth6.h"
#include "magma/mef/HouseNumbers6.h"

namespace magma {
namespace {

constexpr uint8_t tagShapes = 0x53, tagTexts = 0x54, tagLinks = 0x4C, tagHouses = 0x48,
                  tagPictures = 0x50;

// Saturates instead of wrapping: a centre plus offset times unit beyond the 32-bit range, such as
// 2^31, becomes 2147483647.
int32_t clampCoordinate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Point kinds have a single position and hand out no point list; the other known kinds keep their
// vertex run.
bool isPointKind(int k) { return k == KindIcon || k == KindText || k == KindMark; }
bool knownKind(int k) {
    return k == KindIcon || k == KindLine || k == KindArea || k == KindLink || k == KindText || k == KindMark;
}

}  // namespace

// All state from the previous record is reset before the layer kind is checked, so a failure
// leaves nothing of the earlier plot behind.
void PlotDecoder6::decode(const uint8_t* data, size_t size) {
    bytes.assign(data, data + size);
    objects.clear();
    points.clear();
    houses.clear();
    plotInfo = PlotInfo6();
    if (!knownKind(kind)) ByteReader::fail("unknown layer kind");

    ByteReader in(bytes.data(), bytes.size());
    std::vector<std::pair<uint32_t, ByteReader>> chunks;
    // Each chunk is a tag byte and a packed length. A length of 0 marks the final chunk, which
    // takes every remaining byte, so a record may end with an unsized chunk.
    while (!in.atEnd()) {
        uint32_t tag = in.u8();
        uint32_t length = in.packedLong();
        bool last = length == 0;
        chunks.emplace_back(tag, in.sub(last ? in.remaining() : length));
        if (last) break;
    }
    // The shapes chunk has to come first because every other chunk is matched against the object
    // list it creates.
    if (chunks.empty() || chunks.front().first != tagShapes) ByteReader::fail("plot record without shapes");
    decodeShapes(chunks.front().second);
    // Chunks that do not suit the layer kind are ignored, as are unknown tags, but a repeated
    // shapes chunk ends the decode.
    for (size_t i = 1; i < chunks.size(); ++i) {
        ByteReader& c = chunks[i].second;
        switch (chunks[i].first) {
        case tagTexts:
            if (kind == KindIcon || kind == KindText) decodeTexts(c);
            break;
        case tagHouses:
            if (kind == KindText) decodeHouses(c);
            break;
        case tagPictures:
            if (kind == KindMark) decodePictures(c);
            break;
        case tagLinks:
            if (kind == KindLink) decodeLinks(c);
            break;
        case tagShapes:
            ByteReader::fail("second shapes chunk");
        default:
            break;
        }
    }
}

void PlotDecoder6::decodeShapes(ByteReader in) {
    plotInfo.read(in);
    uint64_t total = 0;
    for (const auto& m : plotInfo.members) {
        // Point widths are 2 to 8 bytes. Only a box of single points (steps 0, relative 0) may
        // have no relative width. Example: absolute width 4 with 50 bytes left admits at most 50 /
        // 5 = 10 records.
        if (m.absolute < 2 || m.absolute > 8) ByteReader::fail("bad absolute width");
        bool pointBox = m.steps == 0 && m.relative == 0;
        if (!pointBox && (m.relative < 2 || m.relative > 8)) ByteReader::fail("bad relative width");
        // Every record takes at least a + 1 bytes.
        if (m.count > in.remaining() / (size_t(m.absolute) + 1)) ByteReader::fail("truncated box");
        total += m.count;
    }
    // Meat numbers are stored as 16 bits in baseOf, so a plot may hold at most 65536 objects,
    // numbered 0 to 65535.
    if (total > 65536) ByteReader::fail("too many objects in plot");
    objects.reserve(size_t(total));
    // Offsets count grid steps of 2^shift units. Example: shift 3 gives unit 8, so an offset of 5
    // lies 40 units from the plot centre.
    const int64_t unit = int64_t(1) << plotInfo.shift;
    for (const auto& m : plotInfo.members) {
        for (uint32_t i = 0; i < m.count; ++i) {
            Decoded d;
            uint32_t head = in.u8();
            // Variable boxes store a packed vertex count per record; fixed boxes have steps + 1
            // vertices each.
            uint64_t vertices = m.variable() ? in.packedLong() : uint64_t(m.steps) + 1;
            if (vertices == 0) ByteReader::fail("shape without vertices");
            // All vertex bytes are checked up front so the delta loop below can walk a raw
            // pointer. Example: 3 vertices with relative width 2 and absolute width 4 need 2 * 2 +
            // 4 = 8 bytes.
            if ((vertices - 1) * uint64_t(m.relative) + uint64_t(m.absolute) > in.remaining())
                ByteReader::fail("truncated shape");
            int32_t fx, fy;
            decodePoint(in, m.absolute, fx, fy);
            // Deltas accumulate in 64 bits so that only the final scaled position is clamped,
            // never an intermediate sum.
            int64_t px = fx, py = fy;
            d.firstPoint = uint32_t(points.size());
            points.push_back({clampCoordinate(plotInfo.cx + px * unit), clampCoordinate(plotInfo.cy + py * unit)});
            if (m.relative != 0) {
                // Deltas are read straight from the buffer, and the reader is advanced once
                // afterwards by the bytes they covered.
                const uint8_t* p = in.current();
                for (uint64_t v = 1; v < vertices; ++v) {
                    int32_t dx, dy;
                    decodePoint(p, m.relative, dx, dy);
                    p += m.relative;
                    px += dx, py += dy;
                    points.push_back(
                        {clampCoordinate(plotInfo.cx + px * unit), clampCoordinate(plotInfo.cy + py * unit)});
                }
                in.skip(size_t(vertices - 1) * size_t(m.relative));
            }
            // The record drops an area's closing vertex, so the first vertex is appended again and
            // pointCount counts it.
            if (kind == KindArea) {
                TmPoint<int32_t> closing = points[d.firstPoint];
                points.push_back(closing);
            }
            d.pointCount = uint32_t(points.size()) - d.firstPoint;
            // For lines and areas the style is the low six bits of the head, and bits 6 and 7
            // become flag bits 2 and 3.
            if (kind == KindLine || kind == KindArea) {
                d.style = uint8_t(head & 0x3F);
                d.flags = uint8_t((head >> 4) & 0x0C);
            } else if (kind == KindLink) {
                d.style = uint8_t(head & 0x0F);
                d.flags = uint8_t(head >> 4);
            } else {
                // Icons, texts and marks use the whole head byte as style, and their flags stay 0.
                d.style = uint8_t(head);
            }
            objects.push_back(d);
        }
    }
}

// Every per-object chunk except links opens with a 16-bit object count that must equal the number
// of shapes.
void PlotDecoder6::readCount(ByteReader& in) const {
    if (in.u16() != objects.size()) ByteReader::fail("object count mismatch");
}

// One zero-terminated string per object, in object order; only its offset in the record copy is
// kept.
void PlotDecoder6::decodeTexts(ByteReader in) {
    readCount(in);
    for (Decoded& d : objects) {
        std::string_view s = in.narrowz();
        d.text = textAt(reinterpret_cast<const uint8_t*>(s.data()));
    }
}

// An object whose house data has no points keeps house -1; the others get an index into houses,
// stored in the model's byte form.
void PlotDecoder6::decodeHouses(ByteReader in) {
    readCount(in);
    for (Decoded& d : objects) {
        HousePointBase house = readHousePoints(in);
        if (house.points.empty()) continue;
        d.houseFormat = HouseCoordinate;
        d.house = int32_t(houses.size());
        houses.push_back(house.encode());
    }
}

// Each picture is a marker byte, a packed size and that many bytes. need checks the bytes exist
// before their offset is taken and skipped.
void PlotDecoder6::decodePictures(ByteReader in) {
    readCount(in);
    for (Decoded& d : objects) {
        if (in.u8() != 0x70) ByteReader::fail("bad picture");
        uint32_t size = in.packedLong();
        in.need(size);
        d.picture = uint32_t(textAt(in.current()));
        d.pictureSize = size;
        in.skip(size);
    }
}

// Part A holds a 16-bit count, then one link code per linked object with any house data; part B
// holds the texts, addressed by offsets from its start. Only objects flagged FlagLinked take a
// code, in object order, and their number must equal the count exactly.
void PlotDecoder6::decodeLinks(ByteReader in) {
    uint32_t sizeA = in.packedLong();
    ByteReader partA = in.sub(sizeA);
    ByteReader partB = in;
    uint32_t linked = partA.u16();
    uint32_t seen = 0;
    // A text offset must lie inside part B with a zero byte after it, so the later strnlen stays
    // within the record; it is converted to an offset from the record start.
    auto textIn = [&](uint32_t offset) -> int32_t {
        if (offset == noTextOffset) return -1;
        if (offset >= partB.remaining() || !std::memchr(partB.current() + offset, 0, partB.remaining() - offset))
            ByteReader::fail("bad link text offset");
        return textAt(partB.current() + offset);
    };
    for (Decoded& d : objects) {
        if (!(d.flags & FlagLinked)) continue;
        if (++seen > linked) ByteReader::fail("link count mismatch");
        LinkCode6 code = readLinkCode(partA);
        d.text = textIn(code.first);
        d.second = textIn(code.second);
        d.houseFormat = code.houseFormat;
        // House data follows the link code in part A, in one of two encodings that the code names;
        // other formats add no house entry.
        if (code.houseFormat == HouseBrblerel) {
            d.house = int32_t(houses.size());
            houses.push_back(readHouseQuad(partA).encode());
        } else if (code.houseFormat == HouseCoordinate) {
            d.house = int32_t(houses.size());
            houses.push_back(readHousePoints(partA).encode());
        }
    }
    if (seen != linked) ByteReader::fail("link count mismatch");
}

std::u16string PlotDecoder6::textOf(int32_t offset) const {
    std::u16string out;
    textInto(offset, out);
    return out;
}

// A negative offset yields an empty string. The length is bounded by the bytes after the offset,
// and the UTF-8 is decoded into UTF-16.
void PlotDecoder6::textInto(int32_t offset, std::u16string& out) const {
    out.clear();
    if (offset < 0) return;
    const char* s = reinterpret_cast<const char*>(bytes.data()) + offset;
    decodeUtf8(std::string_view(s, strnlen(s, bytes.size() - size_t(offset))), out);
}

// Point kinds get their single position, other kinds only their vertex count. A mark is typed as
// PNG when its first four bytes match the signature, else as raw pixels.
MpvBase<int32_t> PlotDecoder6::baseOf(size_t meat) const {
    const Decoded& d = objects[meat];
    MpvBase<int32_t> b;
    b.kind = uint16_t(kind);
    b.style = d.style;
    b.flags = d.flags;
    b.meat = uint16_t(meat);
    if (isPointKind(kind)) b.setPoint(points[d.firstPoint]);
    else b.line.count = int32_t(d.pointCount);
    if (kind == KindLink) b.link.houseFormat = d.houseFormat;
    if (kind == KindText) b.text.houseFormat = d.houseFormat;
    if (kind == KindMark) {
        static const uint8_t png[4] = {0x89, 'P', 'N', 'G'};
        const uint8_t* pic = bytes.data() + d.picture;
        b.mark.format = d.pictureSize >= 4 && std::memcmp(pic, png, 4) == 0 ? MarkPngFile : MarkRawPixels;
        b.mark.size = int32_t(d.pictureSize);
    }
    return b;
}

// Every output field is set or cleared, so a reused out holds nothing from an earlier object; only
// links get a second text.
void PlotDecoder6::object(size_t meat, MpvObject<int32_t>& out) const {
    if (meat >= objects.size()) ByteReader::fail("no such object");
    const Decoded& d = objects[meat];
    out.base = baseOf(meat);
    const TmPoint<int32_t>* first = points.data() + d.firstPoint;
    if (isPointKind(kind)) out.points.clear();
    else out.points.assign(first, first + d.pointCount);
    textInto(d.text, out.text);
    textInto(kind == KindLink ? d.second : -1, out.second);
    if (d.house >= 0) out.house = houses[size_t(d.house)];
    else out.house.clear();
    if (kind == KindMark) out.picture.assign(bytes.data() + d.picture, bytes.data() + d.picture + d.pictureSize);
    else out.picture.clear();
}

// The meat is each object's position; sheet, plot and category come from the caller. Points, house
// bytes and picture bytes are passed as pointers into this decoder's buffers, not as copies.
void PlotDecoder6::appendTo(MpvElements<int32_t>& set, uint16_t sheet, uint16_t plot, uint16_t category) const {
    std::u16string text, second;
    for (size_t i = 0; i < objects.size(); ++i) {
        const Decoded& d = objects[i];
        MpvView<int32_t> v;
        v.base = baseOf(i);
        v.base.sheet = sheet;
        v.base.plot = plot;
        v.base.category = category;
        if (!isPointKind(kind)) {
            v.points = points.data() + d.firstPoint;
            v.pointCount = int32_t(d.pointCount);
        }
        textInto(d.text, text);
        v.text = text;
        if (kind == KindLink) {
            textInto(d.second, second);
            v.second = second;
        }
        if (d.house >= 0) {
            v.house = houses[size_t(d.house)].data();
            v.houseSize = int32_t(houses[size_t(d.house)].size());
        }
        if (kind == KindMark) {
            v.picture = bytes.data() + d.picture;
            v.pictureSize = int32_t(d.pictureSize);
        }
        set.add(v);
    }
}

}  // namespace magma

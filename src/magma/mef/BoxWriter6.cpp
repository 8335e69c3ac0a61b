/*
 * Encodes the objects of one plot of a single-kind layer as box records. addObject turns an
 * object's vertices into plot coordinates and steps, picks a box by vertex count and step width,
 * appends the record and pools its texts, house data or picture as an Extra. bounds() reports the
 * extent of what was added. write() drops what no box may hold, builds the link chunk (which may
 * drop more), then emits the PlotInfo, the kept records in box order and the extra chunks.
 */
#include "magma/mef/BoxWriter6.h"

#include <algorithm>
#include <limits>

#include "magma/mef/CoordinateWidth6.h"
#include "magma/mef/PlotInfo6.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace magma {
namespace {

// write() keeps at most maxBoxObjects - 1 objects in a box; leaveOutExcess drops the rest.
constexpr uint32_t maxBoxObjects = 32896;
constexpr uint8_t tagShapes = 0x53, tagTexts = 0x54, tagLinks = 0x4C, tagHouses = 0x48,
                  tagPictures = 0x50;

// Nearest integer of a / b (b > 0), halves away from zero.
int64_t roundDiv(int64_t a, int64_t b) {
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

// A point of width w takes w bytes, so each coordinate has 4w bits and must lie in -2^(4w-1) ..
// 2^(4w-1) - 1; width 4 allows -32768 .. 32767.
bool fitsWidth(int64_t v, int width) {
    int64_t half = int64_t(1) << (4 * width - 1);
    return v >= -half && v < half;
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

bool isLineKind(int k) { return k == KindLine || k == KindLink; }
bool isPointKind(int k) { return k == KindIcon || k == KindText || k == KindMark; }

}  // namespace

// Each pair given to add is (step width, vertices - 1), in the order selectBox indexes them: a
// line of 3 vertices with width 2 gets (2 - 2) * 3 + (3 - 2) = 1, the second box added. The loops
// add one box per width from 2 up to the plot width (at most 4 for lines, 6 for areas) for all
// other objects. Any other kind gets no box, so accepts() refuses its objects.
BoxWriter6::BoxWriter6(const PlotParams6& params, int layerKind) : plot(params), kind(layerKind) {
    int a = plot.width;
    auto add = [&](int r, int n) { boxDescriptors.push_back({0, a, r, n}); };
    if (isLineKind(kind)) {
        add(2, 1), add(2, 2), add(2, 3), add(3, 1), add(3, 2), add(3, 3);
        for (int i = 6; i < std::min(a, 4) + 5; ++i) add(i - 4, 0);
    } else if (kind == KindArea) {
        add(2, 2), add(2, 3), add(3, 2), add(3, 3);
        for (int i = 4; i < std::min(a, 6) + 3; ++i) add(i - 2, 0);
    } else if (isPointKind(kind)) {
        add(0, 0);
    }
    boxData.resize(boxDescriptors.size());
    // Inverted sentinels: until a vertex is recorded, minX > maxX, which bounds() reads as no
    // vertices.
    minX = minY = std::numeric_limits<int64_t>::max();
    maxX = maxY = std::numeric_limits<int64_t>::min();
}

bool BoxWriter6::accepts(int objectKind) const { return objectKind == kind && !boxDescriptors.empty(); }

int BoxWriter6::selectBox(int d, int r) const {
    if (isPointKind(kind)) return 0;
    if (isLineKind(kind)) {
        if (d <= 4 && r <= 3) return (r - 2) * 3 + (d - 2);
        return r + 4;
    }
    // An area with 10 vertices and width 5 falls through to 5 + 2 = 7, the box of width 5.
    if (d >= 3 && d <= 4 && r <= 3) return (r - 2) * 2 + (d - 3);
    return r + 2;
}

// A step whose larger component reaches 0x7FFF is cut into k = j / 0x7FFF + 1 pieces ending at
// rounded fractions i / k of it, so the pieces add up exactly and each fits 16 signed bits:
// (70000, 0) gives k = 3 and the pieces 23333, 23334 and 23333.
void BoxWriter6::splitLongSteps() {
    std::vector<P64> out;
    out.reserve(steps.size() + 16);
    for (const P64& s : steps) {
        int64_t j = std::max(magnitude(s.x), magnitude(s.y));
        if (j < 0x7FFF) {
            out.push_back(s);
            continue;
        }
        int64_t k = j / 0x7FFF + 1;
        int64_t px = 0, py = 0;
        for (int64_t i = 1; i <= k; ++i) {
            int64_t ex = roundDiv(s.x * i, k), ey = roundDiv(s.y * i, k);
            out.push_back({ex - px, ey - py});
            px = ex, py = ey;
        }
    }
    steps.swap(out);
}

bool BoxWriter6::addObject(const MpvView<int32_t>& o, uint16_t meat) {
    const MpvBase<int32_t>& base = o.base;
    if (!accepts(base.kind)) ZARN_THROW("unwritable entity");
    if (isPointKind(kind)) {
        TmPoint<int32_t> p = base.point();
        points.assign(1, {plot.toPlotX(p.x), plot.toPlotY(p.y)});
    } else {
        int32_t n = o.points ? o.usableVertices() : 0;
        // Areas leave out their last usable vertex.
        if (kind == KindArea) n = std::max(n - 1, 0);
        points.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            points[size_t(i)] = {plot.toPlotX(o.points[i].x), plot.toPlotY(o.points[i].y)};
    }
    if (points.empty()) return false;
    size_t n = points.size();
    steps.resize(n - 1);
    int64_t largest = 0;
    for (size_t i = 1; i < n; ++i) {
        P64 s{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y};
        steps[i - 1] = s;
        largest = std::max({largest, magnitude(s.x), magnitude(s.y)});
    }
    if (largest > widthLimit(7)) ZARN_THROW("unexpected relative coordinate difference");
    int r = smallestWidth(uint32_t(largest));
    if (r > plot.width) ZARN_THROW("illegal relative coordinate difference");

    // Only the first point is absolute and must fit the plot's width; an object beyond it is
    // skipped with a warning rather than failing the plot.
    if (!fitsWidth(points[0].x, plot.width) || !fitsWidth(points[0].y, plot.width)) {
        zarn::logger().warning("unwritable entity");
        return false;
    }
    if (isLineKind(kind)) {
        // A one-vertex line in an absolute plot gets a zero step so it reaches the two vertices a
        // line needs; a width above 4 becomes 4 by splitting its steps.
        if (steps.empty() && plot.absolute) steps.push_back({0, 0});
        if (r > 4) {
            splitLongSteps();
            r = 4;
        }
    }
    HousePointBase textHouse;
    bool hasTextHouse = kind == KindText && base.text.houseFormat == HouseCoordinate && o.house &&
                        HousePointBase::decode(o.house, size_t(o.houseSize), textHouse) &&
                        !textHouse.points.empty();
    // d counts the vertices after splitting. Objects too short for their kind, and texts with
    // neither text nor house points, return false.
    int64_t d = int64_t(steps.size()) + 1;
    if (isLineKind(kind) && d < 2) return false;
    if (kind == KindArea && d < 3) return false;
    if (kind == KindText && o.text.empty() && !hasTextHouse) return false;
    if (d > 65535) ZARN_THROW("too much vertices in shape");

    int boxIndex = selectBox(int(d), r);
    if (boxIndex >= int(boxDescriptors.size())) {
        zarn::logger().warning("unwritable entity");
        return false;
    }
    const Box& box = boxDescriptors[size_t(boxIndex)];
    BoxData& data = boxData[size_t(boxIndex)];
    ByteWriter& rec = data.records;
    size_t start = rec.size();

    uint32_t head = base.style;
    // For lines and areas, flag bits 2–3 move to bits 6–7 (flags 0x0C gives 0xC0); for links, flag
    // bits 0–3 move to bits 4–7. Only the low byte is written.
    if (kind == KindLine || kind == KindArea) head |= uint32_t(base.flags & 0x0C) << 4;
    if (kind == KindLink) head |= (uint32_t(base.flags) << 4) & 0xFF;
    rec.u8(head & 0xFF);
    // A record is the head byte, then the vertex count for boxes whose steps field is 0 and
    // relative field is not, then the first point in plot.width bytes, then each step in stepWidth
    // bytes; point kinds write no steps.
    if (box.steps == 0 && box.relative != 0) rec.packedLong(uint32_t(d));
    int stepWidth = isPointKind(kind) ? 0 : box.relative;
    size_t pos = rec.size();
    rec.bytes().resize(pos + size_t(plot.width) + steps.size() * size_t(stepWidth));
    uint8_t* w = rec.bytes().data() + pos;
    encodePoint(w, plot.width, int32_t(points[0].x), int32_t(points[0].y));
    w += plot.width;
    for (const P64& s : steps) {
        encodePoint(w, stepWidth, int32_t(s.x), int32_t(s.y));
        w += stepWidth;
    }

    // Extents are kept in plot coordinates and only for objects that got a record; bounds() maps
    // them back.
    for (const P64& p : points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    uint32_t extra = storeExtra(o, hasTextHouse ? &textHouse : nullptr);
    TmPoint<int32_t> at = isPointKind(kind) ? base.point() : o.points[0];
    data.entries.push_back({uint32_t(start), uint32_t(rec.size() - start), extra, meat, base.flags, false, at});
    lastBoxIndex = boxIndex;
    return true;
}

void BoxWriter6::joinHouseBounds(const HousePointBase& house) {
    for (const auto& p : house.points) {
        int32_t x = int32_t(uint32_t(housePointCell(p.point.x)) << 3);
        int32_t y = int32_t(uint32_t(housePointCell(p.point.y)) << 3);
        houseBounds.minX = std::min(houseBounds.minX, x);
        houseBounds.maxX = std::max(houseBounds.maxX, x);
        houseBounds.minY = std::min(houseBounds.minY, y);
        houseBounds.maxY = std::max(houseBounds.maxY, y);
    }
}

// Appends one Extra per written object and returns its index for the object's entry. anyExtra
// decides in write() whether the link chunk, and the text chunk of icons, are emitted: icons set
// it only with a non-empty text, and marks always set it.
uint32_t BoxWriter6::storeExtra(const MpvView<int32_t>& o, const HousePointBase* textHouse) {
    Extra e;
    if (kind == KindIcon || kind == KindText) {
        e.textOffset = uint32_t(textPool.size());
        textPool.utf8z(o.text);
        e.textSize = uint32_t(textPool.size()) - e.textOffset;
        if (!o.text.empty() && kind == KindIcon) anyExtra = true;
    }
    if (textHouse) {
        // Texts keep only house numbers at coordinates.
        e.houseFormat = HouseCoordinate;
        e.houseOffset = uint32_t(housePool.size());
        writeHousePoints(housePool, *textHouse);
        e.houseSize = uint32_t(housePool.size()) - e.houseOffset;
        joinHouseBounds(*textHouse);
        anyExtra = true;
    }
    if (kind == KindLink) {
        int32_t format = o.base.link.houseFormat;
        if ((format == HouseBrblerel || format == HouseCoordinate) && o.house) {
            // The offset is taken before writing and the size after, so the size is whatever
            // writeModelHouse appended.
            e.houseOffset = uint32_t(housePool.size());
            if (writeModelHouse(housePool, format, o.house, size_t(o.houseSize))) {
                e.houseFormat = uint8_t(format);
                anyExtra = true;
                if (format == HouseCoordinate) {
                    HousePointBase house;
                    if (HousePointBase::decode(o.house, size_t(o.houseSize), house)) joinHouseBounds(house);
                }
            }
            e.houseSize = uint32_t(housePool.size()) - e.houseOffset;
        }
        e.firstText = linkText(o.text);
        e.secondText = linkText(o.second);
        if (e.firstText >= 0 || e.secondText >= 0) anyExtra = true;
    }
    if (kind == KindMark) {
        uint32_t size = o.picture ? uint32_t(std::max(o.pictureSize, 0)) : 0;
        e.pictureOffset = uint32_t(picturePool.size());
        // Each picture is a fixed byte, its packed size and its bytes; a missing picture gets size
        // 0 and no bytes.
        picturePool.u8(0x70);
        picturePool.packedLong(size);
        if (size) picturePool.raw(o.picture, size);
        e.pictureSize = uint32_t(picturePool.size()) - e.pictureOffset;
        anyExtra = true;
    }
    extras.push_back(e);
    return uint32_t(extras.size() - 1);
}

// Equal texts share one id, their index in linkTexts in order of first use; an empty text gets -1.
int32_t BoxWriter6::linkText(std::u16string_view text) {
    if (text.empty()) return -1;
    auto [it, added] = linkTextIds.try_emplace(std::u16string(text), int32_t(linkTexts.size()));
    if (added) linkTexts.emplace_back(text);
    return it->second;
}

// Starts from the house points' box and, when any vertex was recorded, widens it by the vertex
// extents mapped back to map units and clamped to int32.
PlotRect BoxWriter6::bounds() const {
    PlotRect r = houseBounds;
    if (minX <= maxX) {
        auto clamp = [](int64_t v) {
            return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
        };
        r.minX = std::min(r.minX, clamp(plot.toMapX(minX)));
        r.minY = std::min(r.minY, clamp(plot.toMapY(minY)));
        r.maxX = std::max(r.maxX, clamp(plot.toMapX(maxX)));
        r.maxY = std::max(r.maxY, clamp(plot.toMapY(maxY)));
    }
    return r;
}

void BoxWriter6::writeLinkChunk(std::vector<std::pair<char, ByteWriter>>& chunks) {
    // Part B: second texts first, so that their offsets stay small.
    std::vector<int32_t> offsets(linkTexts.size(), -1);
    ByteWriter partB;
    auto place = [&](int32_t id) {
        if (id >= 0 && offsets[size_t(id)] < 0) {
            offsets[size_t(id)] = int32_t(partB.size());
            partB.utf8z(linkTexts[size_t(id)]);
        }
    };
    // Every entry's texts are placed, linked or not, and a text used twice is stored once at its
    // first offset.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& box : boxData)
            for (const Entry& e : box.entries) {
                const Extra& x = extras[e.extra];
                place(pass == 0 ? x.secondText : x.firstText);
            }
    auto offsetOf = [&](int32_t id) -> uint32_t {
        // Offsets at or beyond noTextOffset become noTextOffset, which the check below treats as
        // out of reach.
        return id < 0 ? noTextOffset : uint32_t(std::min<int32_t>(offsets[size_t(id)], noTextOffset));
    };

    ByteWriter codes;
    uint32_t linked = 0;
    for (auto& box : boxData)
        for (Entry& e : box.entries) {
            if (!(e.flags & FlagLinked)) continue;
            const Extra& x = extras[e.extra];
            uint32_t d = offsetOf(x.secondText), t = offsetOf(x.firstText);
            bool tooFar = (x.secondText >= 0 && d == noTextOffset) || (x.firstText >= 0 && t == noTextOffset);
            // Entries dropped here are dropped before write() counts the boxes, so they also leave
            // the shapes and every other chunk.
            if (tooFar || !writeLinkCode(codes, d, t, x.houseFormat)) {
                zarn::logger().warning("unwritable entity");
                e.dropped = true;
                continue;
            }
            codes.raw(housePool.bytes().data() + x.houseOffset, x.houseSize);
            ++linked;
        }
    ByteWriter chunk;
    // The packed value covers the count and the codes (codes.size() + 2), so part B starts that
    // many bytes after it.
    chunk.packedLong(uint32_t(codes.size() + 2));
    chunk.u16(linked);
    chunk.append(codes);
    chunk.append(partB);
    chunks.emplace_back(char(tagLinks), std::move(chunk));
}

// Each chunk starts with the number of written objects and holds one item per kept entry, in the
// records' box order, so item i belongs to record i. Text houses write a 0 byte for objects
// without house coordinates.
void BoxWriter6::writeSimpleChunks(std::vector<std::pair<char, ByteWriter>>& chunks, uint32_t written) {
    auto each = [&](auto&& fn) {
        for (auto& box : boxData)
            for (const Entry& e : box.entries)
                if (!e.dropped) fn(extras[e.extra]);
    };
    if (kind == KindIcon || kind == KindText) {
        if (kind == KindText || anyExtra) {
            ByteWriter t;
            t.u16(written);
            each([&](const Extra& x) { t.raw(textPool.bytes().data() + x.textOffset, x.textSize); });
            chunks.emplace_back(char(tagTexts), std::move(t));
        }
        if (kind == KindText && anyExtra) {
            ByteWriter h;
            h.u16(written);
            each([&](const Extra& x) {
                if (x.houseFormat == HouseCoordinate) h.raw(housePool.bytes().data() + x.houseOffset, x.houseSize);
                else h.u8(0);
            });
            chunks.emplace_back(char(tagHouses), std::move(h));
        }
    }
    if (kind == KindMark) {
        ByteWriter p;
        p.u16(written);
        each([&](const Extra& x) { p.raw(picturePool.bytes().data() + x.pictureOffset, x.pictureSize); });
        chunks.emplace_back(char(tagPictures), std::move(p));
    }
}

// When kept entries reach maxBoxObjects, count - (maxBoxObjects - 1) are dropped: 32900 gives 5.
// Positions go by most objects, with ties to the smaller key so the hash map's order does not
// matter. Each position is taken once, its latest entries go first, and a LeftOut records the
// position and how many were dropped.
void BoxWriter6::leaveOutExcess(BoxData& box) {
    uint32_t count = 0;
    for (const Entry& e : box.entries) count += e.dropped ? 0 : 1;
    if (count < maxBoxObjects) return;
    uint32_t excess = count - (maxBoxObjects - 1);
    auto key = [](const TmPoint<int32_t>& p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); };
    std::unordered_map<uint64_t, uint32_t> atPosition;
    for (const Entry& e : box.entries)
        if (!e.dropped) ++atPosition[key(e.at)];
    while (excess > 0 && !atPosition.empty()) {
        auto most = atPosition.begin();
        for (auto it = atPosition.begin(); it != atPosition.end(); ++it)
            if (it->second > most->second || (it->second == most->second && it->first < most->first)) most = it;
        uint32_t take = std::min(excess, most->second);
        uint64_t position = most->first;
        atPosition.erase(most);
        LeftOut left;
        for (auto e = box.entries.rbegin(); e != box.entries.rend() && left.count < take; ++e)
            if (!e->dropped && key(e->at) == position) {
                e->dropped = true;
                left.at = e->at;
                ++left.count;
            }
        leftOutObjects.push_back(left);
        excess -= take;
    }
}

void BoxWriter6::write(ByteWriter& out, std::vector<uint16_t>& meats) {
    for (BoxData& box : boxData) leaveOutExcess(box);
    std::vector<std::pair<char, ByteWriter>> extraChunks;
    if (kind == KindLink && anyExtra) writeLinkChunk(extraChunks);

    PlotInfo6 info;
    info.cx = plot.cx;
    info.cy = plot.cy;
    info.shift = plot.shift;
    uint32_t written = 0;
    // Boxes with no kept objects get no PlotInfo member; meats receives one value per written
    // record, in record order.
    for (size_t b = 0; b < boxData.size(); ++b) {
        uint32_t count = 0;
        for (const Entry& e : boxData[b].entries) count += e.dropped ? 0 : 1;
        boxDescriptors[b].count = count;
        if (count == 0) continue;
        if (count >= maxBoxObjects) ZARN_THROW("too much entities in PlotInfo box");
        const Box& d = boxDescriptors[b];
        info.members.push_back({count, d.steps, d.relative, d.absolute});
        written += count;
    }
    ByteWriter shapes;
    info.write(shapes);
    for (const BoxData& box : boxData)
        for (const Entry& e : box.entries) {
            if (e.dropped) continue;
            shapes.raw(box.records.bytes().data() + e.recordOffset, e.recordSize);
            meats.push_back(e.meat);
        }
    writeSimpleChunks(extraChunks, written);

    std::vector<std::pair<char, ByteWriter>> chunks;
    chunks.emplace_back(char(tagShapes), std::move(shapes));
    for (auto& c : extraChunks) chunks.push_back(std::move(c));
    for (size_t i = 0; i < chunks.size(); ++i) {
        bool last = i + 1 == chunks.size();
        out.u8(uint8_t(chunks[i].first));
        // The last chunk gets size 0 in place of its size, and the shapes chunk always comes
        // first.
        out.packedLong(last ? 0 : uint32_t(chunks[i].second.size()));
        out.append(chunks[i].second);
    }
}

}  // namespace magma

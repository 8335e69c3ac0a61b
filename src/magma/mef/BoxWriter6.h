#pragma once
// The plot writer: encodes the objects of one plot into boxes of equal
// record shape and writes the plot record.
//
// Plot record: a sequence of chunks, each a tag byte, a length (packed long)
// and the content; the last chunk's length is written as 0 and its content
// runs to the end of the record.
//
//   layer kind   chunks
//   icon         "S"; "T" when any icon has a label
//   line, area   "S"
//   link         "S"; "L" when any link has texts or house numbers
//   text         "S", "T"; "H" when any text has house numbers at coordinates
//   mark         "S", "P"
//
// "S": the plot information block (PlotInfo6.h), then the records of every
// non-empty box in box order. A record:
//   icon, text, mark: head byte = style; the point in a bytes
//   line, area: head byte = style | (flags & 0x0C) << 4; for a variable box
//     the vertex count (packed long); the first point in a bytes; every
//     difference to the previous vertex in r bytes
//   link: head byte = style | (flags << 4) & 0xFF; then as for lines
// Points are relative to the plot centre in units of 2^s (CoordinateWidth6.h).
//
// Boxes per layer kind (relative width r, steps n; n 0 = variable):
//   icon, text, mark  1 box:  0: (0, 0)
//   line, link        min(a, 4) + 5 boxes: (2,1) (2,2) (2,3) (3,1) (3,2) (3,3),
//                     then box i: (i - 4, 0)
//   area              min(a, 6) + 3 boxes: (2,2) (2,3) (3,2) (3,3), then
//                     box i: (i - 2, 0)
//
// "T": count of objects written (uint16), then every label (icons) or text
// (texts) as UTF-8 with a zero byte, in written order.
// "H": count, then per text its house points (HouseNumbers6.h) or one zero byte.
// "P": count, then per mark the byte 0x70, the byte count (packed long) and
// the picture bytes.
// "L": the size of part A (packed long), part A, part B. Part A: the count of
// linked links (uint16), then per written link with flags 0x08 its reference
// code and its house numbers (HouseNumbers6.h). Part B: the distinct second
// texts, then the distinct first texts not among them, UTF-8 with a zero
// byte each; codes refer to texts by their byte offset in part B.
//
// An area whose relative width would select a box beyond the area table
// (width 7), and a link whose texts cannot be given a reference code, are
// refused: they are not written (their meat is missing from write's list)
// and a warning "unwritable entity" is logged.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "magma/cache/PlotTree.h"
#include "magma/mef/ByteBuffer.h"
#include "magma/mef/HouseNumbers6.h"
#include "magma/mef/PlotParams6.h"
#include "magma/model/MpvObject.h"

namespace magma {

class BoxWriter6 {
public:
    struct Box {
        uint32_t count = 0;
        int absolute = 0;  // a
        int relative = 0;  // r
        int steps = 0;     // n
    };

    BoxWriter6(const PlotParams6& params, int layerKind);

    // Encodes the object into its box. False when it is not taken (too few
    // vertices, empty text, refused). Throws zarn::exception for an object
    // the file cannot hold ("unexpected relative coordinate difference",
    // "illegal relative coordinate difference", "too much vertices in
    // shape", "unwritable entity" for a kind outside the layer).
    bool addObject(const MpvView<int32_t>& object, uint16_t meat);

    // The union of the boxes of the objects taken, in map units, from the
    // encoded coordinates (house points at a resolution of 8 units).
    PlotRect bounds() const;

    // Objects a box could not hold, at one position (map units).
    struct LeftOut {
        TmPoint<int32_t> at = TmPoint<int32_t>::none();
        uint32_t count = 0;
    };

    // Appends the plot record and, box by box, the meat of every object
    // written. A box holds at most 32895 objects: from a box with more
    // (objects at one position, which no cut of the plot tree separates) the
    // excess is left out, taken from the position with the most objects
    // (the last ones added there), and noted in leftOut().
    void write(ByteWriter& out, std::vector<uint16_t>& meats);
    const std::vector<LeftOut>& leftOut() const { return leftOutObjects; }

    const std::vector<Box>& boxes() const { return boxDescriptors; }
    int layerKind() const { return kind; }
    const PlotParams6& params() const { return plot; }
    // The box that the last object taken went to.
    int lastBox() const { return lastBoxIndex; }

private:
    struct Entry {
        uint32_t recordOffset;
        uint32_t recordSize;
        uint32_t extra;
        uint16_t meat;
        uint8_t flags;
        bool dropped;
        TmPoint<int32_t> at;  // the point, or the first vertex
    };
    struct BoxData {
        ByteWriter records;
        std::vector<Entry> entries;
    };
    struct Extra {
        uint32_t textOffset = 0, textSize = 0;
        uint32_t houseOffset = 0, houseSize = 0;
        uint32_t pictureOffset = 0, pictureSize = 0;
        int32_t firstText = -1, secondText = -1;
        uint8_t houseFormat = 0;
    };
    struct P64 {
        int64_t x, y;
    };

    bool accepts(int objectKind) const;
    void leaveOutExcess(BoxData& box);
    int selectBox(int vertices, int relative) const;
    void splitLongSteps();
    uint32_t storeExtra(const MpvView<int32_t>& o, const HousePointBase* textHouse);
    int32_t linkText(std::u16string_view text);
    void joinHouseBounds(const HousePointBase& house);
    void joinBounds();
    void writeLinkChunk(std::vector<std::pair<char, ByteWriter>>& chunks);
    void writeSimpleChunks(std::vector<std::pair<char, ByteWriter>>& chunks, uint32_t written);

    PlotParams6 plot;
    int kind;
    std::vector<Box> boxDescriptors;
    std::vector<BoxData> boxData;
    int lastBoxIndex = -1;
    std::vector<LeftOut> leftOutObjects;

    // Scratch of addObject: scaled points, then their differences.
    std::vector<P64> points;
    std::vector<P64> steps;

    // Bounds in plot units, and of house points in map units.
    int64_t minX, minY, maxX, maxY;
    PlotRect houseBounds = PlotRect::empty();

    // The plot needs its optional chunk: "T" of icons, "H" of texts, "L" of links.
    bool anyExtra = false;
    std::vector<Extra> extras;
    ByteWriter textPool, housePool, picturePool;
    std::vector<std::u16string> linkTexts;
    std::unordered_map<std::u16string, int32_t> linkTextIds;
};

}  // namespace magma

// Byte-level pieces of the graphic entity file: packed integers, coordinate
// widths, house numbers, link reference codes, configuration blocks and plot
// parameters.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "magma/mef/ByteBuffer.h"
#include "magma/mef/ConfigFloor6.h"
#include "magma/mef/ConfigModel6.h"
#include "magma/mef/CoordinateWidth6.h"
#include "magma/mef/HouseNumbers6.h"
#include "magma/mef/MefConfig6.h"
#include "magma/mef/PlotParams6.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "zarn/exception.h"

using namespace magma;

namespace {

// Returns the writer's bytes as a vector, so EXPECT_EQ can compare them with the expected table
// and print both sides on a mismatch.
std::vector<uint8_t> bytesOf(const ByteWriter& w) { return w.bytes(); }

}  // namespace

// Each case names one encoder (kind 1 packedShort, 2 packedLong, 3 packedOptional), a value and
// the exact bytes expected. Those bytes must then read back to the value, except that a negative
// optional comes back as -1.
TEST(PackedIntegers, EncodingsAndRoundTrips) {
    struct Case {
        int kind;
        int64_t value;
        std::vector<uint8_t> bytes;
    };
    // In the table, each longer form counts from zero just past the previous form's limit.
    // packedShort writes 0x80 as {0x80, 0x00} and so tops out at 0x807F. packedLong's steps fall
    // at 0x40, 0x4040 and 0x404040, with first bytes 0x40, 0x80 and 0xC0 starting the two-, three-
    // and four-byte forms. Any negative optional is the single byte 0, while 0 itself takes four
    // bytes.
    const Case cases[] = {
        {1, 0x7F, {0x7F}},           {1, 0x80, {0x80, 0x00}},          {1, 0x807F, {0xFF, 0xFF}},
        {2, 0x3F, {0x3F}},           {2, 0x40, {0x40, 0x00}},          {2, 0x403F, {0x7F, 0xFF}},
        {2, 0x4040, {0x80, 0, 0}},   {2, 0x404040, {0xC0, 0, 0, 0}},   {2, 0x4040403F, {0xFF, 0xFF, 0xFF, 0xFF}},
        {3, -1, {0x00}},             {3, -5, {0x00}},                  {3, 0, {0x80, 0, 0, 0}},
        {3, 0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        ByteWriter w;
        if (c.kind == 1) w.packedShort(uint32_t(c.value));
        if (c.kind == 2) w.packedLong(uint32_t(c.value));
        if (c.kind == 3) w.packedOptional(int32_t(c.value));
        EXPECT_EQ(bytesOf(w), c.bytes) << c.kind << " " << c.value;
        // The reader spans exactly the written bytes, so the atEnd check below shows the decoder
        // used the whole encoding and nothing more.
        ByteReader r(w.bytes().data(), w.size());
        int64_t back = c.kind == 1   ? int64_t(r.packedShort())
                       : c.kind == 2 ? int64_t(r.packedLong())
                                     : int64_t(r.packedOptional());
        // -5 is written as 0x00 and read as -1, so the expectation maps every negative input to
        // -1.
        EXPECT_EQ(back, c.value < 0 ? -1 : c.value);
        EXPECT_TRUE(r.atEnd());
    }
}

// A reader is bounded by the length it is given, not by the buffer behind it. Each case offers
// fewer bytes than its first bytes call for and expects MefFormatError instead of a read past the
// range.
TEST(ByteReader, NeverReadsPastItsEnd) {
    const uint8_t data[] = {0xC0, 0x01, 'a', 'b'};
    // 0xC0 starts the four-byte packedLong form (see the table above), but only two bytes lie in
    // range.
    ByteReader r(data, 2);
    EXPECT_THROW(r.packedLong(), MefFormatError);
    ByteReader t(data + 2, 2);
    EXPECT_THROW(t.utf8z(), MefFormatError);  // no zero byte inside the range
    // u16 needs two bytes and the range holds one.
    ByteReader u(data, 1);
    EXPECT_THROW(u.u16(), MefFormatError);
}

TEST(ByteBuffer, TextsKeepEvery16BitUnit) {
    const std::u16string text = u"a\u00e9\u20ac\xd83d\xde00z";  // ASCII, 2-byte, 3-byte, surrogate pair
    ByteWriter w;
    w.utf8z(text);
    // The sizes are 'a' 1, the two-byte and three-byte characters 2 and 3, then each half of the
    // surrogate pair as its own 3-byte sequence instead of one 4-byte character, 'z' 1 and the
    // zero terminator 1. That makes 14 bytes, and the unpaired encoding is what lets every 16-bit
    // unit come back unchanged.
    EXPECT_EQ(w.size(), 1 + 2 + 3 + 3 + 3 + 1 + 1u);
    ByteReader r(w.bytes().data(), w.size());
    EXPECT_EQ(r.utf8z(), text);
}

TEST(CoordinateWidths, LayoutOfEveryWidth) {
    struct Case {
        int width;
        int32_t x, y;
        std::vector<uint8_t> bytes;
    };
    // Each coordinate takes width * 4 bits in two's complement. For odd widths above 3, x >> 4
    // comes first in little-endian order, then one byte with x's low nibble above y's low nibble,
    // then y >> 4. Example, width 5 with x 0x12345 and y -2 (0xFFFFE in 20 bits): 34 12, then 5E,
    // then FF FF. Width 3 puts x's high byte first instead.
    const Case cases[] = {
        {2, -2, 5, {0xFE, 0x05}},
        {3, 0x123, -0x456, {0x12, 0x3A, 0xBA}},  // -0x456 = ...BAA: y >> 4 = 0xBA (8 bits), low nibble A
        {4, -1, 0x1234, {0xFF, 0xFF, 0x34, 0x12}},
        {5, 0x12345, -2, {0x34, 0x12, 0x5E, 0xFF, 0xFF}},
        {6, 0x123456, -0x123456, {0x56, 0x34, 0x12, 0xAA, 0xCB, 0xED}},
        {7, 0x1234567, -1, {0x56, 0x34, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}},
        {8, -2, 0x7FFFFFFF, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        ByteWriter w;
        encodePoint(w, c.width, c.x, c.y);
        EXPECT_EQ(bytesOf(w), c.bytes) << "width " << c.width;
        ByteReader r(w.bytes().data(), w.size());
        int32_t x, y;
        decodePoint(r, c.width, x, y);
        EXPECT_EQ(x, c.x) << "width " << c.width;
        EXPECT_EQ(y, c.y) << "width " << c.width;
    }
}

TEST(CoordinateWidths, LimitsAndSmallestWidth) {
    // Width 2 gives 8 bits per coordinate, signed maximum 127. Each width accepts magnitudes only
    // up to one below its signed maximum, so 126 fits width 2 and 127 moves to width 3. Widths 3
    // and 4 likewise stop at 2046 and 32766.
    EXPECT_EQ(smallestWidth(0), 2);
    EXPECT_EQ(smallestWidth(126), 2);
    EXPECT_EQ(smallestWidth(127), 3);
    EXPECT_EQ(smallestWidth(2046), 3);
    EXPECT_EQ(smallestWidth(2047), 4);
    EXPECT_EQ(smallestWidth(32766), 4);
    EXPECT_EQ(smallestWidth(32767), 5);
    EXPECT_EQ(smallestWidth(0x7FFFE), 5);
    EXPECT_EQ(smallestWidth(0x7FFFFE), 6);
    EXPECT_EQ(smallestWidth(0x7FFFFFE), 7);
    EXPECT_EQ(smallestWidth(0x7FFFFFF), 8);
    // Every width keeps the extreme values of its limit.
    for (int w = 2; w <= 8; ++w) {
        // Whatever widthLimit returns, both +lim and -lim must survive a round trip at that width.
        int32_t lim = widthLimit(w);
        // Eight bytes hold the widest width. This overload of encodePoint and decodePoint works on
        // a raw byte array instead of a writer or reader.
        uint8_t b[8];
        int32_t x, y;
        encodePoint(b, w, lim, -lim);
        decodePoint(b, w, x, y);
        EXPECT_EQ(x, lim);
        EXPECT_EQ(y, -lim);
    }
}

TEST(LinkCodes, EveryCaseAndItsRoundTrip) {
    const uint32_t none = noTextOffset;
    struct Case {
        uint32_t d, t;
        int f;
        std::vector<uint8_t> bytes;
    };
    // The first byte is format * 80 plus case * 8 plus up to three high bits. Example {100, 4095,
    // 1}: 80 + 56 + 6, where 6 is the high nibble of 100 (0x64). Next comes 0x4F, the low nibble 4
    // followed by t's top nibble F, then 0xFF.
    const Case cases[] = {
        {none, none, 0, {0}},
        {none, none, 2, {160}},
        {none, 0x345, 1, {80 + 8 + 3, 0x45}},
        {none, 2048, 0, {16, 0x08, 0x00}},
        {none, 0xFFFE, 0, {16, 0xFF, 0xFE}},
        {5, none, 0, {24 + 5}},
        {0x7FF, none, 2, {160 + 32 + 7, 0xFF}},
        {4000, none, 0, {40, 0x0F, 0xA0}},
        {15, 127, 0, {48 + 7, 0xFF}},
        {100, 4095, 1, {80 + 56 + 6, 0x4F, 0xFF}},
        {255, 2047, 0, {64 + 7, 0xFF, 0xFF}},
        {4095, 32767, 2, {160 + 72 + 7, 0xFF, 0xFF, 0xFF}},
        {200, 3000, 0, {72, 100, 0x0B, 0xB8}},  // t too large for case 8
    };
    for (const Case& c : cases) {
        ByteWriter w;
        // ASSERT stops the loop on a refused case before the bytes are compared.
        ASSERT_TRUE(writeLinkCode(w, c.d, c.t, c.f));
        EXPECT_EQ(bytesOf(w), c.bytes) << c.d << " " << c.t;
        ByteReader r(w.bytes().data(), w.size());
        LinkCode6 back = readLinkCode(r);
        // readLinkCode returns d in second and t in first, the reverse of writeLinkCode's argument
        // order.
        EXPECT_EQ(back.second, c.d);
        EXPECT_EQ(back.first, c.t);
        EXPECT_EQ(back.houseFormat, c.f);
        EXPECT_TRUE(r.atEnd());
    }
    ByteWriter w;
    // 4096 is one past the largest d any case holds, and 40000 is above the largest t in the table
    // (0xFFFE). A refused write must leave the writer empty.
    EXPECT_FALSE(writeLinkCode(w, 4096, 10, 0));  // fits no case
    EXPECT_FALSE(writeLinkCode(w, 10, 40000, 0));
    EXPECT_EQ(w.size(), 0u);
}

TEST(HouseNumbers, QuadValuesByKind) {
    HouseQuadBase q;
    q.values[0] = u"12";     // 1 byte
    q.values[1] = u"";       // empty
    q.values[2] = u"4000";   // 2 bytes
    q.values[3] = u"12a";    // text
    ByteWriter w;
    writeHouseQuad(w, q);
    // The first byte holds two bits per value, with values[0] in the top bits: 01, 00, 10, 11.
    // That is a one-byte number (12), an empty value with no bytes, a little-endian two-byte
    // number (4000 as A0 0F), and a zero-terminated text.
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0x40 | 0x08 | 0x03, 12, 0xA0, 0x0F, '1', '2', 'a', 0}));
    ByteReader r(w.bytes().data(), w.size());
    EXPECT_EQ(readHouseQuad(r), q);
    // Leading zeros and large numbers stay texts.
    HouseQuadBase z;
    z.values[0] = u"007";
    z.values[1] = u"70000";
    ByteWriter zw;
    writeHouseQuad(zw, z);
    // 0xF0 marks the first two values as text and the last two as empty.
    EXPECT_EQ(zw.bytes()[0], 0xF0);
    ByteReader zr(zw.bytes().data(), zw.size());
    EXPECT_EQ(readHouseQuad(zr), z);
}

TEST(HouseNumbers, PointsAtEightUnitResolution) {
    HousePointBase h;
    h.points.push_back({{1003, -2005}, {u"7", u"70000"}});
    h.points.push_back({{-648000000, 648000000}, {u"", u"3b"}});
    ByteWriter w;
    writeHousePoints(w, h);
    // count, then flags 1 << 3 | 3, the width-7 point, 1 byte, 3 bytes.
    EXPECT_EQ(w.bytes()[0], 2);
    EXPECT_EQ(w.bytes()[1], (1 << 3) | 3);
    ByteReader r(w.bytes().data(), w.size());
    HousePointBase back = readHousePoints(r);
    ASSERT_EQ(back.points.size(), 2u);
    EXPECT_TRUE(r.atEnd());
    for (size_t i = 0; i < 2; ++i) {
        // Coordinates are kept in steps of 8, so 4 is the largest rounding error allowed.
        EXPECT_LE(std::abs(back.points[i].point.x - h.points[i].point.x), 4);
        EXPECT_LE(std::abs(back.points[i].point.y - h.points[i].point.y), 4);
        EXPECT_EQ(back.points[i].values[0], h.points[i].values[0]);
        EXPECT_EQ(back.points[i].values[1], h.points[i].values[1]);
    }
    // 1003 / 8 = 125.375 rounds to 125, and 125 * 8 = 1000.
    EXPECT_EQ(back.points[0].point.x, 1000);
}

TEST(ConfigBlocks, FloorLayoutAndLookup) {
    ConfigFloor6 f;
    f.setLower(100);
    f.addMember(3, 500);
    f.addMember(7, 9000);
    ByteWriter w;
    f.write(w);
    // Bytes in order: the member count 2, lower 100 as four little-endian bytes, then each
    // member's floor in two bytes and upper in four. For example 500 = 0x1F4 gives F4 01 00 00,
    // and 9000 = 0x2328 gives 28 23 00 00.
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{2, 100, 0, 0, 0, 3, 0, 0xF4, 1, 0, 0, 7, 0, 0x28, 0x23, 0, 0}));
    ByteReader r(w.bytes().data(), w.size());
    ConfigFloor6 back;
    back.read(r);
    EXPECT_EQ(back, f);
    // Ranges are half-open. Floor 3 covers 100 up to 499 and floor 7 covers 500 up to 8999. Below
    // lower, and from the last upper on, lookup gives 0xFFFF.
    EXPECT_EQ(f.lookup(99), 0xFFFF);
    EXPECT_EQ(f.lookup(100), 3);
    EXPECT_EQ(f.lookup(500), 7);
    EXPECT_EQ(f.lookup(9000), 0xFFFF);
}

TEST(ConfigBlocks, ModelMembersMergeSortAndQuery) {
    ConfigModel6 m;
    m.add(9, 1, 0, 200, 200);
    m.add(0, 0x80, 0, 58000, 58000);
    // It has the same mask and bounds as style 9's member, so style 2 goes into that member's
    // style set instead of creating a new member.
    m.add(2, 1, 0, 200, 200);  // joins the first member
    m.add(1, 1, 0, 100, 100);
    ASSERT_EQ(m.members().size(), 3u);
    EXPECT_EQ(m.members()[0].upper, 100u);  // mask 1 first, then by bounds
    EXPECT_EQ(m.members()[1].upper, 200u);
    EXPECT_EQ(m.members()[2].kindMask, 0x80);
    EXPECT_TRUE(m.members()[1].styles.test(2) && m.members()[1].styles.test(9));
    // 10 is one past style 9, the highest style added.
    EXPECT_EQ(m.styleCount(), 10u);

    ByteWriter w;
    m.write(w);
    // style count, member count, then 3 * (1 + 2 + 12) bytes
    EXPECT_EQ(w.size(), 2 + 3 * 15u);
    EXPECT_EQ(w.bytes()[0], 10);
    // The first member starts at byte 2 with its kind mask. Its style bits follow with style 0 as
    // the top bit, so style 1 alone reads 0x40.
    EXPECT_EQ(w.bytes()[2], 1);
    EXPECT_EQ(w.bytes()[3], 0x40);  // style 1
    ByteReader r(w.bytes().data(), w.size());
    ConfigModel6 back;
    back.read(r);
    EXPECT_EQ(back, m);

    // 150 lies under the 200 bound but not under the 100 bound, so only the merged member with
    // styles 2 and 9 answers for mask 1.
    StyleSet256 q = m.query(150, 1);
    EXPECT_TRUE(q.test(2) && q.test(9));
    EXPECT_FALSE(q.test(1) || q.test(0));
    EXPECT_TRUE(m.query(150, 0x80).test(0));
}

TEST(ConfigBlocks, BuiltFromStyleLimits) {
    StyleLimits6 icon;
    icon.kind = 1;
    icon.lower[1] = 10, icon.upper[1] = 58000;  // text drawer
    icon.lower[2] = 0, icon.upper[2] = 5800;    // icon drawer
    StyleLimits6 second = icon;
    // This leaves second identical to icon, so both styles join the same model members.
    second.upper[2] = 5800;
    // The floor takes its number from the second argument (3) and its upper from the largest
    // drawer upper (58000).
    MefConfig6 c = buildMefConfig({icon, second}, 3);
    EXPECT_EQ(c.layerKind, 1);
    EXPECT_EQ(c.floor.lower(), 0u);
    ASSERT_EQ(c.floor.members().size(), 1u);
    EXPECT_EQ(c.floor.members()[0].floor, 3);
    EXPECT_EQ(c.floor.members()[0].upper, 58000u);
    ASSERT_EQ(c.model.members().size(), 2u);
    EXPECT_EQ(c.model.members()[0].kindMask, 1);
    EXPECT_EQ(c.model.members()[0].upper2, 5800u);
    EXPECT_TRUE(c.model.members()[0].styles.test(0) && c.model.members()[0].styles.test(1));
    EXPECT_EQ(c.model.members()[1].kindMask, 0x80);
    EXPECT_EQ(c.model.members()[1].lower, 10u);

    // With no styles, the floor's lower is INT32_MAX and its single member has upper 0, an empty
    // range.
    MefConfig6 empty = buildMefConfig(std::vector<StyleLimits6>(), 0);
    EXPECT_EQ(empty.floor.lower(), uint32_t(std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(empty.floor.members()[0].upper, 0u);
}

TEST(PlotParams, CentreShiftAndAbsoluteWidth) {
    PlotRect box{0, 0, 40000, 20000};
    PlotParams6 p = PlotParams6::compute(box);
    EXPECT_EQ(p.cx, 32768);  // floor(40000 / 65536 + 0.5) = 1
    EXPECT_EQ(p.cy, 0);
    EXPECT_EQ(p.shift, 5);
    EXPECT_TRUE(p.absolute);
    EXPECT_EQ(p.width, 4);  // e = 32768: 32768 / 32 / 16 = 64 -> 4
    PlotRect small{-20000, -20000, 20000, 20000};
    EXPECT_EQ(PlotParams6::compute(small).width, 3);
    EXPECT_EQ(PlotParams6::compute(small).cx, 0);
    PlotRect world{-648000000, -324000000, 648000000, 324000000};
    PlotParams6 w = PlotParams6::compute(world);
    EXPECT_EQ(w.width, 7);
    // Negative centres round with floor division.
    PlotRect west{-100000, -100000, -60000, -60000};
    // The centre is floor((x0 + x1) / 65536 + 0.5) * 32768. Here (-100000 - 60000) / 65536 =
    // -2.44, plus 0.5 gives -1.94, which floors to -2, and -2 * 32768 = -65536. The same rule
    // gives 32768 for the first box and 0 for the symmetric boxes.
    EXPECT_EQ(PlotParams6::compute(west).cx, -65536);
    // A hint raises the shift: 4000 -> 2000 -> 1000 -> 500.
    EXPECT_EQ(PlotParams6::compute(small, 8000).shift, 8);
    EXPECT_FALSE(PlotParams6::compute(small, 8000).absolute);
    // Quantisation: floor((v - c) / 32 + 0.5).
    EXPECT_EQ(p.toPlotX(32768 + 16), 1);
    EXPECT_EQ(p.toPlotX(32768 + 15), 0);
    // -16 / 32 + 0.5 = 0 floors to 0, while -17 / 32 + 0.5 = -0.03 floors to -1. Halves therefore
    // round upward.
    EXPECT_EQ(p.toPlotX(32768 - 16), 0);
    EXPECT_EQ(p.toPlotX(32768 - 17), -1);
}

TEST(ConfigBlocks, BuiltFromImportStyles) {
    styles::StyleList list;
    styles::ImportStyle* first = list.addStyle(styles::MeaningIcon, u"");
    styles::ImportStyle* second = list.addStyle(styles::MeaningIcon, u"cafe");
    // The second style gets model index 1, so it is bit 1 in the model's style sets.
    ASSERT_EQ(second->modelIndex(), 1);
    first->setMinScale(2, 1000);  // icon drawer
    first->setMaxScale(2, 20000);
    // INT32_MAX passes through unscaled and becomes the largest upper, so it also sets the floor
    // member's upper below. In this case the minimum 1000 and maximum 20000 come out as 290 and
    // 5800.
    first->setMaxScale(1, std::numeric_limits<int32_t>::max());  // text drawer: no limit
    MefConfig6 c = buildMefConfig(list, 7);
    EXPECT_EQ(c.layerKind, 1);
    // mask 1: style 0 at (290, 5800), style 1 at the defaults (0, 58000);
    // mask 0x80: style 1 (0, 58000), style 0 (0, no limit).
    ASSERT_EQ(c.model.members().size(), 4u);
    const auto& m = c.model.members();
    EXPECT_EQ(m[0].kindMask, 1);
    EXPECT_EQ(m[0].lower, 0u);
    EXPECT_EQ(m[0].upper, 58000u);
    EXPECT_TRUE(m[0].styles.test(1));
    EXPECT_EQ(m[1].lower, 290u);
    EXPECT_EQ(m[1].upper, 5800u);
    EXPECT_TRUE(m[1].styles.test(0));
    EXPECT_EQ(m[2].kindMask, 0x80);
    EXPECT_EQ(m[2].upper, 58000u);
    EXPECT_EQ(m[3].upper, uint32_t(std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(c.floor.lower(), 0u);
    EXPECT_EQ(c.floor.members().at(0).floor, 7);
    EXPECT_EQ(c.floor.members().at(0).upper, uint32_t(std::numeric_limits<int32_t>::max()));
}

// The plot writer: box selection, record shapes, refusals, errors and the
// extra chunks, checked on the written bytes and through the plot decoder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "MefTestObjects.h"
#include "magma/mef/BoxWriter6.h"
#include "magma/mef/PlotInfo6.h"
#include "magma/reader/PlotDecoder6.h"
#include "zarn/exception.h"

using namespace magma;
using namespace mef_test;

namespace {

// A plot of absolute width 4 with its centre at (491520, 491520); one plot
// unit is 32 map units.
const PlotRect plotBox{0, 0, 1000000, 1000000};
constexpr int32_t C = 491520;
// The tests write steps as plot units times U, so 126 plot units are 126 * 32 = 4032 map units.
constexpr int32_t U = 32;

// The result of one write: the record bytes, the meats in the order write put them, and a decoder
// already run over those bytes.
struct Written {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> meats;
    PlotDecoder6 decoder;
};

// Writes the writer's boxes once and decodes the result; the decoder gets the writer's layer kind
// before decode is called, so both sides work on the same kind.
Written writeOut(BoxWriter6& w) {
    Written out;
    ByteWriter b;
    w.write(b, out.meats);
    out.bytes = b.bytes();
    out.decoder.setLayerKind(w.layerKind());
    out.decoder.decode(out.bytes.data(), out.bytes.size());
    return out;
}

// The chunk tags of a record with their declared lengths.
std::vector<std::pair<char, uint32_t>> chunksOf(const std::vector<uint8_t>& record) {
    // Walks a record as one tag byte and a packed length per chunk; a chunk of length 0 ends the
    // walk, as the tests treat it as the last chunk, and any other is skipped by its length.
    std::vector<std::pair<char, uint32_t>> out;
    ByteReader r(record.data(), record.size());
    while (!r.atEnd()) {
        char tag = char(r.u8());
        uint32_t len = r.packedLong();
        out.emplace_back(tag, len);
        if (len == 0) break;
        r.skip(len);
    }
    return out;
}

}  // namespace

TEST(BoxWriter, LineBoxBySteppingWidthAndVertexCount) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.cx, C);
    struct Case {
        int vertices;
        int32_t step;  // plot units
        int box;
    };
    const Case cases[] = {
        {2, 126, 0}, {3, 100, 1}, {4, -126, 2},    // r 2, fixed
        {2, 127, 3}, {3, 2046, 4}, {4, -2000, 5},  // r 3, fixed
        {5, 10, 6},  {9, 1000, 7},                 // variable, r 2 and 3
        {2, 2047, 8}, {6, 10000, 8},               // r 4
    };
    BoxWriter6 w(p, KindLine);
    ASSERT_EQ(w.boxes().size(), 9u);
    std::vector<Obj> objects;
    for (const Case& c : cases) {
        // Each case repeats one step whose x is the step in plot units and whose y is minus half
        // of it, rounded toward zero, so step 127 gives (127, -63) and step -126 gives (-126, 63).
        std::vector<Pt> steps(size_t(c.vertices - 1), Pt{c.step * U, -(c.step / 2) * U});
        // Steps above 1000 plot units start 25000 plot units left of the centre, so five steps of
        // 10000 run from -25000 to +25000 around it.
        int32_t start = c.step > 1000 ? C - 25000 * U : C;
        objects.push_back(line(walk({start, C}, steps)));
        // The meat passed is the object's index in objects, which the decode loop uses to find the
        // original.
        ASSERT_TRUE(w.addObject(objects.back(), uint16_t(objects.size() - 1)));
        EXPECT_EQ(w.lastBox(), c.box) << c.vertices << " vertices, step " << c.step;
    }
    Written out = writeOut(w);
    ASSERT_EQ(out.decoder.count(), objects.size());
    // Objects come back box by box; every shape is exact on the plot grid.
    for (size_t i = 0; i < out.meats.size(); ++i) {
        Obj back;
        out.decoder.object(i, back);
        // meats[i] names the added object that the i-th decoded object came from, so shapes are
        // compared through it whatever order the boxes come in.
        EXPECT_EQ(back.points, objects[out.meats[i]].points) << "meat " << out.meats[i];
    }
}

TEST(BoxWriter, AreaBoxesAndClosingVertex) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 w(p, KindArea);
    ASSERT_EQ(w.boxes().size(), 7u);
    struct Case {
        std::vector<Pt> steps;  // without the closing vertex
        int box;
    };
    // Each case walks from the centre by the given steps; with the closing vertex appended, the
    // first case is a triangle with legs of 100 plot units.
    const Case cases[] = {
        {{{100 * U, 0}, {0, 100 * U}}, 0},
        {{{100 * U, 0}, {0, 100 * U}, {-100 * U, 0}}, 1},
        {{{1000 * U, 0}, {0, 100 * U}}, 2},
        {{{1000 * U, 0}, {0, 100 * U}, {-1000 * U, 0}}, 3},
        {{{10 * U, 0}, {0, 10 * U}, {-5 * U, 0}, {-5 * U, 0}}, 4},
        {{{1000 * U, 0}, {0, 10 * U}, {-5 * U, 0}, {-5 * U, 0}}, 5},
        {{{3000 * U, 0}, {0, 10 * U}}, 6},
    };
    std::vector<Obj> objects;
    for (const Case& c : cases) {
        std::vector<Pt> v = walk({C, C}, c.steps);
        // Area rings are passed closed: the last vertex repeats the first.
        v.push_back(v.front());
        objects.push_back(area(v, 3));
        ASSERT_TRUE(w.addObject(objects.back(), uint16_t(objects.size() - 1)));
        EXPECT_EQ(w.lastBox(), c.box);
    }
    Written out = writeOut(w);
    for (size_t i = 0; i < out.meats.size(); ++i) {
        Obj back;
        out.decoder.object(i, back);
        EXPECT_EQ(back.points, objects[out.meats[i]].points);
        // Style 3 was given to area and the flags come from styled's FlagLinked default; both have
        // to survive the round trip.
        EXPECT_EQ(back.base.style, 3);
        EXPECT_EQ(back.base.flags, FlagLinked);
    }
}

TEST(BoxWriter, ThreeVertexLineRecordSize) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 w(p, KindLine);
    // Two steps of 126 plot units, the largest step the first test still finds in an r 2 box, with
    // three vertices give box 1, as that test's {3, 100, 1} case does.
    ASSERT_TRUE(w.addObject(line({{C, C}, {C + 126 * U, C}, {C + 126 * U, C - 126 * U}}), 0));
    EXPECT_EQ(w.lastBox(), 1);
    Written out = writeOut(w);
    // tag, length 0, plot info (5 + 2 for one member), record 1 + a + 2 * 2
    EXPECT_EQ(out.bytes.size(), 2 + 7 + (1 + 4 + 2 * 2u));
    EXPECT_EQ(out.decoder.info().members.size(), 1u);
    EXPECT_EQ(out.decoder.info().members[0].steps, 2);
    EXPECT_EQ(out.decoder.info().members[0].relative, 2);
}

TEST(BoxWriter, ClosedQuadrilateralIsATriangleAndSingleVertexLineGetsAZeroStep) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 a(p, KindArea);
    ASSERT_TRUE(a.addObject(area({{C, C}, {C + 10 * U, C}, {C, C + 10 * U}, {C, C}}), 0));
    EXPECT_EQ(a.lastBox(), 0);  // (2, 2): two steps after the first point
    EXPECT_FALSE(a.addObject(area({{C, C}, {C + 10 * U, C}, {C, C}}), 1));  // two distinct vertices

    BoxWriter6 l(p, KindLine);
    // A line with one vertex is accepted and decodes with a second, equal vertex, a step of zero,
    // while an empty line is refused.
    ASSERT_TRUE(l.addObject(line({{C + 5 * U, C}}), 0));
    EXPECT_EQ(l.lastBox(), 0);
    EXPECT_FALSE(l.addObject(line({}), 1));
    Written out = writeOut(l);
    Obj back;
    out.decoder.object(0, back);
    EXPECT_EQ(back.points, (std::vector<Pt>{{C + 5 * U, C}, {C + 5 * U, C}}));
}

TEST(BoxWriter, LongStepsAreSplitToWidthFour) {
    PlotRect big{-20000000, -20000000, 20000000, 20000000};
    PlotParams6 p = PlotParams6::compute(big);
    ASSERT_GE(p.width, 5);
    BoxWriter6 w(p, KindLink);
    // One step of 100000 plot units (width 5) becomes 4 steps of 25000, and
    // a step of 0x7FFE units stays whole.
    Obj o = link({{0, 0}, {100000 * U, -50000 * U}, {100000 * U - 0x7FFE * U, -50000 * U}}, u"", u"");
    ASSERT_TRUE(w.addObject(o, 7));
    EXPECT_EQ(w.lastBox(), 8);  // r 4, variable
    Written out = writeOut(w);
    Obj back;
    out.decoder.object(0, back);
    // The start, the three points inserted into the split step, that step's end and the last
    // vertex make six vertices; points[1] is a quarter of (100000, -50000) plot units.
    ASSERT_EQ(back.points.size(), 6u);
    EXPECT_EQ(back.points[1], (Pt{25000 * U, -12500 * U}));
    EXPECT_EQ(back.points[4], o.points[1]);
    EXPECT_EQ(back.points[5], o.points[2]);
    // meats holds the meat 7 given to addObject, not an index counted from zero.
    EXPECT_EQ(out.meats, std::vector<uint16_t>{7});
}

TEST(BoxWriter, SplitStepsRoundToNearest) {
    PlotRect big{-20000000, -20000000, 20000000, 20000000};
    BoxWriter6 w(PlotParams6::compute(big), KindLine);
    // J = 32767 * 2 + 1 gives k = 3 steps of 21845.67 units.
    Obj o = line({{0, 0}, {(32767 * 2 + 1) * U, -3 * U}});
    ASSERT_TRUE(w.addObject(o, 0));
    Written out = writeOut(w);
    Obj back;
    out.decoder.object(0, back);
    // The one step becomes three, giving the start, two inserted points and the end; on y a step
    // of -3 is cut into -1 and -2.
    ASSERT_EQ(back.points.size(), 4u);
    EXPECT_EQ(back.points[1], (Pt{21845 * U, -1 * U}));
    EXPECT_EQ(back.points[2], (Pt{43690 * U, -2 * U}));
    EXPECT_EQ(back.points[3], o.points[1]);
}

TEST(BoxWriter, AreaBeyondTheBoxTableIsRefused) {
    PlotRect world{-648000000, -324000000, 648000000, 324000000};
    PlotParams6 p = PlotParams6::compute(world);
    ASSERT_EQ(p.width, 7);
    BoxWriter6 w(p, KindArea);
    ASSERT_EQ(w.boxes().size(), 9u);
    // The refused triangle spans 600000000 map units in x and the accepted one spans 6000000, so
    // only meat 1 is written.
    EXPECT_FALSE(w.addObject(area({{-300000000, 0}, {300000000, 0}, {0, 300000000}, {-300000000, 0}}), 0));
    EXPECT_TRUE(w.addObject(area({{-3000000, 0}, {3000000, 0}, {0, 3000000}, {-3000000, 0}}), 1));
    Written out = writeOut(w);
    EXPECT_EQ(out.meats, std::vector<uint16_t>{1});
}

TEST(BoxWriter, ErrorsThatEndTheImport) {
    // A 40000-unit plot gets width 4 like plotBox, so one step of 40000 plot units needs width 5.
    PlotParams6 p = PlotParams6::compute(PlotRect{0, 0, 40000, 40000});
    ASSERT_EQ(p.width, 4);
    BoxWriter6 l(p, KindLine);
    // A step of width 5 in a plot of width 4.
    EXPECT_THROW(l.addObject(line({{0, 0}, {40000 * U, 0}}), 0), zarn::exception);
    // Beyond width 7.
    EXPECT_THROW(l.addObject(line({{0, 0}, {2000000000, 0}}), 0), zarn::exception);
    // A kind outside the layer.
    EXPECT_THROW(l.addObject(icon(0, 0), 0), zarn::exception);
    // More than 65535 vertices.
    std::vector<Pt> many(70000);
    // Alternating between 0 and one plot unit keeps every step small, so only the count of 70000
    // vertices, above 65535, can cause the throw.
    for (size_t i = 0; i < many.size(); ++i) many[i] = {int32_t(i % 2) * U, 0};
    EXPECT_THROW(l.addObject(line(many), 0), zarn::exception);
    // The width-5 step is thrown again here to check the exception's text.
    try {
        l.addObject(line({{0, 0}, {40000 * U, 0}}), 0);
    } catch (const zarn::exception& e) {
        EXPECT_NE(std::string(e.what()).find("illegal relative coordinate difference"), std::string::npos);
    }
    // A point outside the plot's absolute range is refused, not wrapped.
    EXPECT_FALSE(l.addObject(line({{600000000, 0}, {600000000 + U, 0}}), 0));
}

// A box holds 32895 objects. The excess is taken from the position with the
// most objects (its last ones), the objects elsewhere are all written, and
// the left-out objects are noted with their position and count.
TEST(BoxWriter, TooManyObjectsInOneBoxLeavesOutTheExcessOfTheStack) {
    BoxWriter6 w(PlotParams6::compute(plotBox), KindIcon);
    uint16_t meat = 0;
    // 30 icons at separate positions right of the centre, 33000 stacked on the centre and 20 above
    // it make 33050 objects in one box, 155 above the limit.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(w.addObject(icon(C + U * (i + 1), C), meat++));
    for (int i = 0; i < 33000; ++i) ASSERT_TRUE(w.addObject(icon(C, C), meat++));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(w.addObject(icon(C, C + U * (i + 1)), meat++));
    ByteWriter b;
    std::vector<uint16_t> meats;
    w.write(b, meats);
    ASSERT_EQ(meats.size(), 32895u);
    const uint32_t excess = 33050 - 32895;
    ASSERT_EQ(w.leftOut().size(), 1u);
    EXPECT_EQ(w.leftOut()[0].count, excess);
    EXPECT_EQ(w.leftOut()[0].at, (magma::TmPoint<int32_t>{C, C}));
    // Written in order: the 30 and 20 others, and the stack's first objects.
    std::vector<uint16_t> expected;
    for (uint16_t m = 0; m < 33050; ++m)
        if (m < 30 + 33000 - excess || m >= 30 + 33000) expected.push_back(m);
    EXPECT_EQ(meats, expected);
    EXPECT_EQ(w.boxes()[0].count, 32895u);
}

TEST(BoxWriter, TextChunksAndRefusedEmptyText) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 w(p, KindText);
    // An empty text without house points is refused and gets no meat, so the meats start at 1.
    EXPECT_FALSE(w.addObject(text(C, C, u""), 0));
    ASSERT_TRUE(w.addObject(text(C, C, u"Main street"), 1));
    ASSERT_TRUE(w.addObject(text(C + U, C, u"Side"), 2));
    Written out = writeOut(w);
    EXPECT_EQ(out.meats, (std::vector<uint16_t>{1, 2}));
    // "T" is the last chunk (length 0): no "H" without house numbers.
    auto chunks = chunksOf(out.bytes);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1], (std::pair<char, uint32_t>{'T', 0}));

    // An empty text with house points is kept, and "H" follows.
    BoxWriter6 h(p, KindText);
    Obj t = text(C, C, u"");
    HousePointBase house;
    // The house point lies 800 map units further on x and 800 less on y than the text's point,
    // which is 25 plot units each way.
    house.points.push_back({{C + 800, C - 800}, {u"12", u"14"}});
    t.setHouse(house);
    ASSERT_TRUE(h.addObject(t, 0));
    ASSERT_TRUE(h.addObject(text(C, C, u"x"), 1));
    Written hw = writeOut(h);
    auto hc = chunksOf(hw.bytes);
    ASSERT_EQ(hc.size(), 3u);
    EXPECT_EQ(hc[1].first, 'T');
    EXPECT_EQ(hc[2], (std::pair<char, uint32_t>{'H', 0}));
    Obj back;
    hw.decoder.object(0, back);
    EXPECT_EQ(back.base.text.houseFormat, HouseCoordinate);
    EXPECT_EQ(back.house, t.house);  // 800 is on the 8-unit grid
    hw.decoder.object(1, back);
    EXPECT_EQ(back.base.text.houseFormat, HouseNone);
    // The bounds take in the house point.
    EXPECT_EQ(h.bounds().maxX, C + 800);
    EXPECT_EQ(h.bounds().minY, C - 800);
}

TEST(BoxWriter, IconLabelsOnlyWhenAnyIconHasOne) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 plain(p, KindIcon);
    ASSERT_TRUE(plain.addObject(icon(C, C), 0));
    // With no label on any icon, the icon record has a single chunk.
    EXPECT_EQ(chunksOf(writeOut(plain).bytes).size(), 1u);

    BoxWriter6 labelled(p, KindIcon);
    ASSERT_TRUE(labelled.addObject(icon(C, C), 0));
    // One labelled icon adds a second chunk for the whole box; the unlabelled icon then decodes
    // with an empty text.
    ASSERT_TRUE(labelled.addObject(icon(C, C, u"Caf\u00e9 \"Na Rohu\""), 1));
    Written out = writeOut(labelled);
    ASSERT_EQ(chunksOf(out.bytes).size(), 2u);
    Obj back;
    out.decoder.object(1, back);
    EXPECT_EQ(back.text, u"Caf\u00e9 \"Na Rohu\"");
    out.decoder.object(0, back);
    EXPECT_EQ(back.text, u"");
}

TEST(BoxWriter, LinkReferenceCodesAndPartB) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 w(p, KindLink);
    std::vector<Obj> links;
    // The four links cover every mix of empty and set first and second texts; the last one also
    // gets a house quad with its first and fourth values set.
    links.push_back(link({{C, C}, {C + U, C}}, u"", u""));
    links.push_back(link({{C, C}, {C + U, C}}, u"Elm", u""));
    links.push_back(link({{C, C}, {C + U, C}}, u"", u"Oak"));
    links.push_back(link({{C, C}, {C + U, C}}, u"Elm", u"Oak"));
    HouseQuadBase quad;
    quad.values[0] = u"1";
    quad.values[3] = u"99b";
    links.back().setHouse(quad);
    Obj unlinked = link({{C, C}, {C + U, C}}, u"Ash", u"");
    // Clearing the flags drops the FlagLinked that styled set, so this link's texts are expected
    // back empty.
    unlinked.base.flags = 0;
    links.push_back(unlinked);
    for (size_t i = 0; i < links.size(); ++i) ASSERT_TRUE(w.addObject(links[i], uint16_t(i)));
    Written out = writeOut(w);
    ASSERT_EQ(out.meats.size(), links.size());
    auto chunks = chunksOf(out.bytes);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].first, 'L');
    for (size_t i = 0; i < links.size(); ++i) {
        Obj back;
        out.decoder.object(i, back);
        const Obj& want = links[out.meats[i]];
        bool linked = want.base.flags & FlagLinked;
        // Texts come back only for linked objects, while the house format, the house and the flags
        // come back for all of them.
        EXPECT_EQ(back.text, linked ? want.text : u"");
        EXPECT_EQ(back.second, linked ? want.second : u"");
        EXPECT_EQ(back.base.link.houseFormat, want.base.link.houseFormat);
        EXPECT_EQ(back.house, want.house);
        EXPECT_EQ(back.base.flags, want.base.flags);
    }
}

TEST(BoxWriter, LinkWhoseTextsCannotBeCodedIsRefused) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 w(p, KindLink);
    // 300 distinct second texts of 20 bytes put later second texts beyond
    // offset 4096, where a link that also has a first text has no code.
    int added = 0;
    for (int i = 0; i < 300; ++i) {
        // i % 26 and i / 26 pick two letters, which makes all 300 second texts distinct and 20
        // characters long.
        std::u16string second = u"second text " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                std::u16string(1, char16_t(u'a' + i / 26)) + u"......";
        ASSERT_TRUE(w.addObject(link({{C, C}, {C + U, C}}, u"first", second), uint16_t(i)));
        ++added;
    }
    Written out = writeOut(w);
    // Some links are left out at write, yet more than 100 stay.
    EXPECT_LT(out.meats.size(), size_t(added));
    EXPECT_GT(out.meats.size(), 100u);
    for (size_t i = 0; i < out.meats.size(); ++i) {
        Obj back;
        out.decoder.object(i, back);
        EXPECT_EQ(back.text, u"first");
        // The meats read 0, 1, 2 and so on, so the written links are the first ones added and
        // every left-out link comes after them.
        EXPECT_EQ(out.meats[i], i);  // the written ones keep their order
    }
}

TEST(BoxWriter, MarksKeepTheirBytes) {
    PlotParams6 p = PlotParams6::compute(plotBox);
    BoxWriter6 w(p, KindMark);
    // A short byte string in PNG-file format and 300 raw pixel bytes; each decodes with its own
    // bytes and format, and the raw one reports a size of 300.
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 1};
    std::vector<uint8_t> raw(300, 0x5A);
    ASSERT_TRUE(w.addObject(mark(C, C, png), 0));
    ASSERT_TRUE(w.addObject(mark(C, C, raw, MarkRawPixels), 1));
    Written out = writeOut(w);
    Obj back;
    out.decoder.object(0, back);
    EXPECT_EQ(back.picture, png);
    EXPECT_EQ(back.base.mark.format, MarkPngFile);
    out.decoder.object(1, back);
    EXPECT_EQ(back.picture, raw);
    EXPECT_EQ(back.base.mark.format, MarkRawPixels);
    EXPECT_EQ(back.base.mark.size, 300);
}

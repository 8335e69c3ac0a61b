// Whole graphic entity files: written with MefWriter6, read back with
// MefReader6.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "MefTestObjects.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "magma/mef/MefConfig6.h"
#include "magma/mef/MefWriter6.h"
#include "magma/reader/MefReader6.h"

using namespace magma;
using namespace mef_test;

namespace {

// Objects are identified to addObject by their index in this vector.
struct PlotInput {
    int plot;
    std::vector<Obj> objects;
};

// Starts from PlotRect::empty and joins each object's bounds, so no objects give the empty rect.
PlotRect boundsOf(const std::vector<Obj>& objects) {
    PlotRect r = PlotRect::empty();
    for (const Obj& o : objects) r.join(magma::bounds(o.view()));
    return r;
}

// Three copies of one StyleLimits6, all five drawers limited to 58000, cover styles 0 to 2, the
// styles objectsOf uses. The floor number is 1.
MefConfig6 configFor(int kind) {
    StyleLimits6 s;
    s.kind = kind;
    for (int k = 1; k <= 5; ++k) s.upper[k] = 58000;
    return buildMefConfig(std::vector<StyleLimits6>{s, s, s}, 1);
}

std::u16string tempPath(const char* name) {
    // Each byte of the name becomes one UTF-16 unit, which is right for the ASCII names used here.
    return filedriver::tempFolder() + std::u16string(name, name + strlen(name));
}

// Writes the plots; the meats that endPlot returned, per plot.
std::vector<std::vector<uint16_t>> writeFile(const std::u16string& path, int kind,
                                             const std::vector<PlotInput>& plots) {
    MefConfig6 config = configFor(kind);
    MefWriter6 writer(kind, config.floor, config.model);
    std::vector<std::vector<uint16_t>> meats;
    for (const PlotInput& p : plots) {
        EXPECT_TRUE(writer.beginPlot(p.plot, snappedBox(boundsOf(p.objects))).valid());
        for (size_t i = 0; i < p.objects.size(); ++i) writer.addObject(p.objects[i], uint16_t(i));
        // endPlot's result lists, for each stored record in order, the index of the object written
        // there. The reader loop later maps meat m back to in.objects[meats[p][m]].
        meats.push_back(writer.endPlot());
    }
    // EXPECT rather than ASSERT, so the meats are still returned for the caller's checks.
    EXPECT_TRUE(writer.finish(path));
    return meats;
}

std::vector<uint8_t> fileBytes(const std::u16string& path) {
    filedriver::FileDriver f(path, 1);
    std::vector<uint8_t> b(size_t(f.size()));
    f.read(b.data(), uint32_t(b.size()));
    return b;
}

void expectNear(const Pt& back, const Pt& want, int32_t tolerance) {
    // The values are widened to int64 before subtracting, so coordinates near the int32 limits
    // cannot overflow.
    EXPECT_LE(std::abs(int64_t(back.x) - want.x), tolerance);
    EXPECT_LE(std::abs(int64_t(back.y) - want.y), tolerance);
}

void expectSameHouse(const Obj& back, const Obj& want) {
    EXPECT_EQ(back.base.houseFormat(), want.base.houseFormat());
    // Brblerel houses must come back byte for byte. Coordinate houses are decoded and their points
    // compared within 4, the 8-unit step, while their values must match exactly. Other formats are
    // compared only by format.
    if (want.base.houseFormat() == HouseBrblerel) {
        EXPECT_EQ(back.house, want.house);
    } else if (want.base.houseFormat() == HouseCoordinate) {
        HousePointBase a, b;
        ASSERT_TRUE(HousePointBase::decode(back.house.data(), back.house.size(), a));
        ASSERT_TRUE(HousePointBase::decode(want.house.data(), want.house.size(), b));
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t i = 0; i < a.points.size(); ++i) {
            expectNear(a.points[i].point, b.points[i].point, 4);
            EXPECT_EQ(a.points[i].values[0], b.points[i].values[0]);
            EXPECT_EQ(a.points[i].values[1], b.points[i].values[1]);
        }
    }
}

std::u16string wordFor(int i) {
    static const char16_t* words[] = {u"Ulice", u"N\u00e1m\u011bst\u00ed", u"\u6771\u4eac", u"Road \"7\"", u"x"};
    // Cycles five words with accented, CJK and quote characters, then adds a digit, so texts take
    // one-, two- and three-byte UTF-8 forms.
    return std::u16string(words[i % 5]) + u" " + std::u16string(1, char16_t(u'0' + i % 10));
}

// Objects of one kind scattered over a 200000-unit square at (ox, oy).
std::vector<Obj> objectsOf(int kind, int32_t ox, int32_t oy, int count, std::mt19937& rng) {
    // Each object starts at a random point in the square and walks 1 to 40 steps of up to 3000
    // units per axis.
    std::uniform_int_distribution<int32_t> pos(0, 200000), step(-3000, 3000), len(1, 40);
    std::vector<Obj> out;
    for (int i = 0; i < count; ++i) {
        int32_t x = ox + pos(rng), y = oy + pos(rng);
        std::vector<Pt> v{{x, y}};
        int n = len(rng);
        for (int k = 0; k < n; ++k) v.push_back({v.back().x + step(rng), v.back().y + step(rng)});
        uint8_t style = uint8_t(i % 3);
        switch (kind) {
        case KindIcon:
            // Every fourth icon, where i % 4 == 0, has no text.
            out.push_back(icon(x, y, i % 4 ? wordFor(i) : u"", style));
            break;
        case KindLine:
            out.push_back(line(v, style));
            break;
        case KindArea:
            // Closing the ring repeats the first point. A ring with only three entries gets an
            // extra point inserted, so the shortest area is a closed triangle of four entries.
            v.push_back(v.front());
            if (v.size() < 4) v.insert(v.begin() + 1, Pt{x + 500, y + 700});
            out.push_back(area(v, style));
            break;
        case KindLink: {
            Obj o = link(v, i % 3 ? wordFor(i) : u"", i % 2 ? wordFor(i / 2) : u"", style);
            // Links with i % 4 == 1 get a quad house and those with i % 4 == 2 get a point house,
            // mixing single digits, larger numbers and texts. The rest have none.
            if (i % 4 == 1) {
                HouseQuadBase q;
                q.values[0] = u"1";
                q.values[1] = u"250";
                q.values[2] = u"61000";
                q.values[3] = u"12/3";
                o.setHouse(q);
            } else if (i % 4 == 2) {
                HousePointBase h;
                h.points.push_back({{x + 10, y - 10}, {u"5", u"5a"}});
                h.points.push_back({{x - 900, y + 3}, {u"", u"16000000"}});
                o.setHouse(h);
            }
            out.push_back(o);
            break;
        }
        case KindText: {
            Obj o = text(x, y, wordFor(i), style);
            if (i % 3 == 0) {
                HousePointBase h;
                h.points.push_back({{x + 77, y + 1}, {u"77", u""}});
                o.setHouse(h);
            }
            out.push_back(o);
            break;
        }
        case KindMark: {
            // Mark payloads are 10 to 59 bytes long, each filled with its index.
            std::vector<uint8_t> bytes(size_t(10 + i % 50), uint8_t(i));
            out.push_back(mark(x, y, bytes, MarkRawPixels));
            break;
        }
        }
    }
    return out;
}

}  // namespace

TEST(MefFile, EveryKindRoundTrips) {
    const int kinds[] = {KindIcon, KindLine, KindArea, KindLink, KindText, KindMark};
    std::mt19937 rng(7);
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        // Two plots far apart, one at negative coordinates, so centres, widths and the
        // floor-division rounding are all exercised.
        std::vector<PlotInput> plots{{1, objectsOf(kind, 1000000, 5000000, 60, rng)},
                                     {2, objectsOf(kind, -4000000, -300000, 40, rng)}};
        std::u16string path = tempPath("roundtrip.mef");
        auto meats = writeFile(path, kind, plots);

        MefReader6 reader;
        ASSERT_TRUE(reader.open(path)) << reader.lastError();
        EXPECT_EQ(reader.layerKind(), kind);
        EXPECT_EQ(reader.plots(), (std::vector<int>{1, 2}));
        EXPECT_EQ(reader.floor().members().at(0).floor, 1);
        EXPECT_EQ(reader.model(), configFor(kind).model);
        for (size_t p = 0; p < plots.size(); ++p) {
            const PlotInput& in = plots[p];
            ASSERT_TRUE(reader.readPlot(in.plot)) << reader.lastError();
            ASSERT_EQ(reader.decoder().count(), meats[p].size());
            ASSERT_EQ(meats[p].size(), in.objects.size());  // nothing refused here
            // Half of the plot's grid step (1 << shift) is the most that rounding to nearest can
            // move a coordinate.
            const int32_t q = 1 << (reader.decoder().info().shift - 1);
            for (size_t m = 0; m < meats[p].size(); ++m) {
                Obj back;
                ASSERT_TRUE(reader.loadObject(in.plot, uint16_t(m), back));
                const Obj& want = in.objects[meats[p][m]];
                EXPECT_EQ(back.base.kind, kind);
                EXPECT_EQ(back.base.style, want.base.style);
                EXPECT_EQ(back.base.plot, in.plot);
                EXPECT_EQ(back.base.meat, m);
                if (back.base.hasPoint()) {
                    expectNear(back.base.point(), want.base.point(), q);
                } else {
                    ASSERT_EQ(back.points.size(), want.points.size());
                    for (size_t k = 0; k < want.points.size(); ++k) expectNear(back.points[k], want.points[k], q);
                }
                EXPECT_EQ(back.text, want.text);
                EXPECT_EQ(back.second, want.second);
                EXPECT_EQ(back.picture, want.picture);
                expectSameHouse(back, want);
            }
        }
        // A whole plot into a collection, with identities.
        MpvElements<int32_t> set;
        // The collection gets sheet 3 from the argument and category 255, and each meat equals the
        // element's position.
        ASSERT_TRUE(reader.loadPlot(2, set, 3));
        ASSERT_EQ(set.count(), int32_t(meats[1].size()));
        EXPECT_EQ(set[0].sheet, 3);
        EXPECT_EQ(set[0].plot, 2);
        EXPECT_EQ(set[int32_t(meats[1].size()) - 1].meat, meats[1].size() - 1);
        EXPECT_EQ(set[0].category, 255);
        // Plot 0 was never written. Plot 1 holds 60 objects, meats 0 to 59, so meat 60 is out of
        // range.
        EXPECT_FALSE(reader.readPlot(0));
        Obj none;
        EXPECT_FALSE(reader.loadObject(1, 60, none));
    }
}

TEST(MefFile, OnePlotDirectoryAndTree) {
    std::u16string path = tempPath("one.mef");
    writeFile(path, KindIcon, {{0, {icon(100000, 100000, u"a"), icon(130000, 90000)}}});
    std::vector<uint8_t> b = fileBytes(path);
    ByteReader r(b.data(), b.size());
    BlockFile6 dir;
    dir.read(r);
    // The directory takes the first 42 bytes, and the PLOT block starts right after it at offset
    // 42.
    EXPECT_EQ(dir.byteSize(), 42u);
    EXPECT_EQ(b[0], 6);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 5), "icon");
    ASSERT_EQ(dir.entries().size(), 3u);
    EXPECT_EQ(dir.entries()[0].name, "PLOT");
    EXPECT_EQ(dir.entries()[0].offset, 42u);
    EXPECT_EQ(dir.entries()[1].name, "CONFIG");
    EXPECT_EQ(dir.entries()[2].name, "ENTITY");
    BlockPlot6 tree;
    // The plot tree is read straight after the directory.
    tree.read(r);
    ASSERT_EQ(tree.nodes().size(), 1u);
    EXPECT_EQ(uint32_t(tree.nodes()[0].record), dir.entries()[2].offset);  // D + B + C
    EXPECT_EQ(uint32_t(tree.entityEnd()), b.size());
    EXPECT_EQ(tree.nodes()[0], (PlotNode6{5, 4, 7, 5, tree.nodes()[0].record}));
    // The tree ends exactly where the CONFIG block begins.
    EXPECT_EQ(r.position(), dir.entries()[1].offset);
}

TEST(MefFile, ThreeNodeTreeUnitesChildrenAndSkipsZeroWidthBoxes) {
    std::u16string path = tempPath("three.mef");
    // Plot 1 holds one icon on a grid line: a zero-width node box.
    writeFile(path, KindIcon, {{1, {icon(40000, 40000)}}, {2, {icon(100000, 100000), icon(150000, 70000)}}});
    MefReader6 reader;
    ASSERT_TRUE(reader.open(path)) << reader.lastError();
    const auto& nodes = reader.plotTree().nodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1], (PlotNode6{2, 2, 2, 2, nodes[1].record}));
    EXPECT_GE(nodes[1].record, 0);
    EXPECT_EQ(nodes[2], (PlotNode6{5, 3, 8, 5, nodes[2].record}));
    // The root has no record (-1) and its box equals plot 2's box, so plot 1's zero-width box does
    // not widen it even though that node still holds a record.
    EXPECT_EQ(nodes[0], (PlotNode6{5, 3, 8, 5, -1}));
    Obj back;
    ASSERT_TRUE(reader.loadObject(1, 0, back));
    EXPECT_EQ(back.base.point(), (Pt{40000, 40000}));
}

TEST(MefFile, TreeGrowsByLevelsAndPlotsMustAscend) {
    std::u16string path = tempPath("levels.mef");
    MefConfig6 config = configFor(KindLine);
    {
        MefWriter6 empty(KindLine, config.floor, config.model);
        // A writer that took no plots refuses to finish and leaves no file. Once finished, it
        // returns invalid params from beginPlot.
        EXPECT_FALSE(empty.finish(path));  // nothing written: no file
        EXPECT_FALSE(filedriver::exists(path, false));
        EXPECT_FALSE(empty.beginPlot(0, PlotRect{0, 0, 20000, 20000}).valid());
    }
    MefWriter6 writer(KindLine, config.floor, config.model);

    Obj l = line({{0, 0}, {5024, 5024}});  // on the 32-unit grid of the plot
    ASSERT_TRUE(writer.beginPlot(3, snappedBox(boundsOf({l}))).valid());
    // The tree holds 7 nodes once plot 3 is begun and grows to 15 when plot 8 is begun.
    EXPECT_EQ(writer.plotTree().nodes().size(), 7u);
    EXPECT_TRUE(writer.addObject(l, 0));
    EXPECT_EQ(writer.endPlot(), std::vector<uint16_t>{0});
    // Plot numbers must rise. Repeating 3 returns invalid params with cx 0, addObject is then
    // refused and endPlot yields nothing.
    PlotParams6 none = writer.beginPlot(3, snappedBox(boundsOf({l})));
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.cx, 0);
    EXPECT_FALSE(writer.addObject(l, 0));
    EXPECT_TRUE(writer.endPlot().empty());
    ASSERT_TRUE(writer.beginPlot(8, snappedBox(boundsOf({l}))).valid());
    EXPECT_EQ(writer.plotTree().nodes().size(), 15u);
    // A plot whose objects are all refused gets no box and no record.
    EXPECT_FALSE(writer.addObject(line({}), 0));
    EXPECT_TRUE(writer.endPlot().empty());
    ASSERT_TRUE(writer.finish(path));
    MefReader6 reader;
    ASSERT_TRUE(reader.open(path)) << reader.lastError();
    EXPECT_EQ(reader.plots(), std::vector<int>{3});
    Obj back;
    ASSERT_TRUE(reader.loadObject(3, 0, back));
    // These points lie on the plot's 32-unit grid, so they come back exactly.
    EXPECT_EQ(back.points, l.points);
}

TEST(MefFile, CorruptFilesFailCleanly) {
    std::u16string path = tempPath("corrupt.mef");
    std::mt19937 rng(3);
    writeFile(path, KindLink, {{1, objectsOf(KindLink, 0, 0, 20, rng)}, {2, objectsOf(KindLink, 400000, 0, 5, rng)}});
    const std::vector<uint8_t> good = fileBytes(path);
    auto readAll = [](MefReader6& reader) {
        for (int plot : reader.plots()) {
            if (!reader.readPlot(plot)) return false;
            MpvElements<int32_t> set;
            reader.loadPlot(plot, set, 3);
        }
        return true;
    };
    int failed = 0;
    // Tries each proper prefix of a good file. Each one must fail at open or while reading plots,
    // with an error naming the graphic entity file.
    for (size_t n = 0; n < good.size(); ++n) {
        MefReader6 reader;
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        if (!reader.openMemory(cut) || !readAll(reader)) {
            ++failed;
            EXPECT_NE(reader.lastError().find("graphic entity file"), std::string::npos);
        }
    }
    // Every truncation is found: the header, the tree and the plot records
    // all know their lengths.
    EXPECT_EQ(failed, int(good.size()));
    // Random damage never crashes (the sanitizers watch the reads).
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> bad = good;
        // Overwrites three random bytes per round. Only the absence of a crash is required, not
        // failure.
        for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = uint8_t(rng());
        MefReader6 reader;
        if (reader.openMemory(bad)) readAll(reader);
    }
    MefReader6 missing;
    // Opening a missing path must fail and leave an error message.
    EXPECT_FALSE(missing.open(tempPath("no-such.mef")));
    EXPECT_FALSE(missing.lastError().empty());
}

// Two writers are open at once, each writing its own file, and each file must read back only its
// own icon text.
TEST(MefFile, TwoWritersAliveKeepTheirOwnRecords) {
    MefConfig6 config = configFor(KindIcon);
    MefWriter6 a(KindIcon, config.floor, config.model);
    MefWriter6 b(KindIcon, config.floor, config.model);
    PlotRect box{0, 0, 20000, 20000};
    a.beginPlot(0, box);
    b.beginPlot(0, box);
    a.addObject(icon(3200, 3200, u"a"), 0);
    b.addObject(icon(6400, 6400, u"b"), 0);
    a.endPlot();
    b.endPlot();
    ASSERT_TRUE(a.finish(tempPath("a.mef")));
    ASSERT_TRUE(b.finish(tempPath("b.mef")));
    MefReader6 ra, rb;
    Obj oa, ob;
    ASSERT_TRUE(ra.open(tempPath("a.mef")) && ra.loadObject(0, 0, oa));
    ASSERT_TRUE(rb.open(tempPath("b.mef")) && rb.loadObject(0, 0, ob));
    EXPECT_EQ(oa.text, u"a");
    EXPECT_EQ(ob.text, u"b");
}

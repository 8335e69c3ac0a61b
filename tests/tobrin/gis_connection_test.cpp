// The GIS connection over parsers that hold their records in memory: the
// lockstep of paired parsers, the elements of each kind, the point lists,
// styles, distinct values and the counted problems.
#include <gtest/gtest.h>

#include <random>

#include "meatparser/MeatParser.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/GisConnection.h"
#include "tobrin/GisDriver.h"
#include "tobrin/GisPointList.h"

namespace {

using meatparser::MeatPart;
using meatparser::MeatPoint;
using tobrin::GisPoint;

// One record served by FakeParser: a geometry-side record uses kind, parts and sourceStyle, and an
// attribute-side record uses values, notes and leftOut.
struct FakeRecord {
    int32_t kind = 0;
    std::vector<MeatPart> parts;
    std::vector<std::u16string> values;
    std::u16string sourceStyle;  // distinct name of the record's own style
    // Each note is reported through noteRecord while the record is stepped, so two equal notes
    // give a warning count of 2.
    std::vector<std::string> notes;
    // Copied into the parser's left-out flag; a record with this flag set yields no objects even
    // when the paired geometry has some.
    bool leftOut = false;
};

// A parser over records held in memory; a path ending in "missing.<ext>"
// cannot be opened.
class FakeParser : public meatparser::MeatParser {
public:
    FakeParser(std::vector<std::u16string> columnNames, std::vector<FakeRecord> rows)
        : names(std::move(columnNames)), records(std::move(rows)) {}

    // Closes first, so a second open starts from the first record. Any path containing "missing."
    // fails with a message quoting it; otherwise the columns and count are set, and each file note
    // is reported with a count of 2.
    bool open(const std::u16string& path) override {
        close();
        if (path.find(u"missing.") != std::u16string::npos) {
            error_ = "Can't open file '" + std::string(path.begin(), path.end()) + "'.";
            return false;
        }
        for (const auto& name : names) columns_.emplace_back(name);
        count_ = int32_t(records.size());
        for (const auto& note : fileNotesToGive) noteFile(note, 2);
        return true;
    }
    // Returns whether another record follows the one just filled, so the call that fills the last
    // record already returns false; it also returns false while count_ is negative or once every
    // record has been read.
    bool next() override {
        clearRecord();
        if (count_ < 0 || read >= count_) return false;
        const FakeRecord& r = records[size_t(read++)];
        setKind(r.kind, 0);
        // Passes the record's source style name through the attached style, but only when a style
        // is attached and the name is not empty.
        if (style_ && !r.sourceStyle.empty()) style_->setProperty(0, 30, r.sourceStyle);
        parts_ = r.parts;
        values_ = r.values;
        for (const auto& note : r.notes) noteRecord(note);
        leftOut_ = r.leftOut;
        return read < count_;
    }
    // Needed by buildDistinctStyles: after it has stepped through the records, the import must
    // still start at the first one.
    bool rewind() override {
        read = 0;
        return true;
    }
    bool provides(int32_t) const override { return true; }
    // Resetting read here also makes open start over, because open calls close.
    void close() override {
        MeatParser::close();
        read = 0;
    }

    // Notes reported at open as file-level problems; they must be set before open is called.
    std::vector<std::string> fileNotesToGive;

private:
    std::vector<std::u16string> names;
    std::vector<FakeRecord> records;
    // Index of the next record to give.
    int32_t read = 0;
};

// A GisConnection with fixed extensions whose pairing and style mode are decided by the test.
class TestConnection : public tobrin::GisConnection {
public:
    // Delegates so that paired is computed from attributes before that pointer is moved into the
    // base.
    TestConnection(std::unique_ptr<FakeParser> geometry, std::unique_ptr<FakeParser> attributes,
                   int32_t mode = 1)
        : TestConnection(attributes != nullptr, std::move(geometry), std::move(attributes), mode) {}
    std::u16string mainExtension() const override { return u"geo"; }
    // The companion extension appears only when there is an attribute parser, giving the titles
    // "File: roads (geo, att)" and "File: pois.geo".
    std::u16string companionExtension() const override { return pairedFiles ? u"att" : u""; }
    // Returns the mode chosen by the test: 1 styles by a column value and 2 by the record's source
    // style, as the style tests use them.
    int32_t styleMode() const override { return styles; }

private:
    TestConnection(bool paired, std::unique_ptr<FakeParser>&& geometry, std::unique_ptr<FakeParser>&& attributes,
                   int32_t mode)
        : GisConnection("TEST", u"Test", std::move(geometry), std::move(attributes)),
          pairedFiles(paired), styles(mode) {}

    bool pairedFiles;
    int32_t styles;
};

// Builds a paired connection: a geometry parser with no columns, and an attribute parser with the
// columns NAME and CLASS. Records pair up by position.
std::unique_ptr<TestConnection> makeConnection(std::vector<FakeRecord> geometry,
                                               std::vector<FakeRecord> attributes, int32_t mode = 1) {
    return std::make_unique<TestConnection>(
        std::make_unique<FakeParser>(std::vector<std::u16string>{}, std::move(geometry)),
        std::make_unique<FakeParser>(std::vector<std::u16string>{u"NAME", u"CLASS"}, std::move(attributes)),
        mode);
}

FakeRecord shape(int32_t kind, std::vector<MeatPart> parts, std::u16string sourceStyle = {}) {
    FakeRecord r;
    r.kind = kind;
    r.parts = std::move(parts);
    r.sourceStyle = std::move(sourceStyle);
    return r;
}

FakeRecord row(std::u16string name, std::u16string cls) {
    FakeRecord r;
    r.values = {std::move(name), std::move(cls)};
    return r;
}

// The unnamed default style is placed at index 0 and the named styles follow in order, so hotel,
// camp gives hotel index 1 and camp index 2.
styles::StyleList configured(int32_t meaning, std::vector<std::u16string> names) {
    styles::StyleList list;
    list.addStyle(meaning, u"");
    for (const auto& name : names) list.addStyle(meaning, name);
    return list;
}

std::vector<magma::MpvObject<int32_t>> elements(const tobrin::GisConnection& c) {
    std::vector<magma::MpvObject<int32_t>> out;
    for (int32_t i = 0; i < c.record().count(); ++i) out.push_back(c.record().object(i));
    return out;
}

// Four distinct points on the diagonal, used both as parser vertices and as expected GisPoints.
const MeatPoint A{1, 1}, B{2, 2}, C{3, 3}, D{4, 4};

}  // namespace

TEST(GisPointList, LinesAndAreas) {
    // For an area, {A,B,A,C,D,A} loses the spike A,B,A and keeps {A,C,D,A}; {A,B,C} is closed by
    // appending A; {A,B} has too few points.
    const struct {
        bool area;
        std::vector<GisPoint> part;
        bool accepted;
        std::vector<GisPoint> list;
    } cases[] = {
        {false, {A, B}, true, {A, B}},
        {false, {A}, false, {}},
        {false, {A, A, A}, false, {}},                 // one point left
        {false, {A, A, B, B, C}, true, {A, B, C}},     // repeats skipped
        {false, {A, B, A}, true, {A, B, A}},           // lines keep spikes
        {true, {A, B, A, C, D, A}, true, {A, C, D, A}},
        {true, {A, B, C}, true, {A, B, C, A}},         // closed
        {true, {A, B, C, A}, true, {A, B, C, A}},
        {true, {A, B}, false, {}},                     // below the minimum
        {true, {A, B, A}, false, {}},                  // a spike only
        {true, {A, A, B, B, C, C, A}, true, {A, B, C, A}},
    };
    for (const auto& c : cases) {
        std::vector<GisPoint> list;
        // The returned list is compared only when the part is accepted.
        EXPECT_EQ(tobrin::makePointList(c.part, c.area, list), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(list, c.list);
        }
    }
}

// The one-pass spike removal gives what the step-by-step walk gives.
TEST(GisPointList, SpikeRemovalEqualsTheWalk) {
    // Reference walk: whenever list[p+2] equals list[p], the first two of the three points are
    // erased; for example {0,1,0,1} becomes {0,1}. After an erase, p is pulled back when it has
    // run past the end.
    auto walk = [](std::vector<GisPoint> list) {
        size_t p = 0;
        while (list.size() >= 3 && p + 2 < list.size()) {
            if (list[p + 2] == list[p]) {
                list.erase(list.begin() + long(p), list.begin() + long(p) + 2);
                if (p >= list.size() && p > 0) --p;
            } else {
                ++p;
            }
        }
        return list;
    };
    // A fixed seed makes the rounds repeatable. Lengths 0 to 11 with x drawn from 0 to 2 make
    // repeats and spikes frequent, and short lists test the case with nothing to remove.
    std::mt19937 random(15);
    for (int round = 0; round < 5000; ++round) {
        std::vector<GisPoint> list(random() % 12);
        for (auto& point : list) point = GisPoint{int32_t(random() % 3), 0};
        std::vector<GisPoint> fast = list;
        tobrin::removeSpikes(fast);
        ASSERT_EQ(fast, walk(list)) << "round " << round;
    }
}

TEST(GisConnection, StepsPairedParsersInLockstepAndBuildElementsByKind) {
    FakeRecord text = shape(16, {{C}});
    FakeRecord noted = shape(2, {{A, B}});
    noted.notes = {meatparser::noteVertexFailed, meatparser::noteVertexFailed};
    FakeRecord deleted = row(u"gone", u"x");
    deleted.leftOut = true;
    deleted.notes = {"Records flagged deleted left out"};
    // Six geometry records pair with six attribute records; the sixth attribute record is flagged
    // deleted.
    auto c = makeConnection(
        {shape(1, {{A, B}, {C}}), shape(2, {{A, B}, {D}, {C, C}}), shape(4, {{A, B, A, C, D, A}, {A, B}}),
         text, noted, shape(1, {{D}})},
        {row(u"one", u"p"), row(u"two", u"q"), row(u"three", u"r"), row(u"four", u"s"), row(u"five", u"t"),
         deleted});
    // The path has no extension; the connection adds one per file, as the error test further down
    // shows.
    ASSERT_TRUE(c->open(u"/data/roads"));
    EXPECT_EQ(c->count(), 6);
    EXPECT_EQ(c->columnNames(), (std::vector<std::u16string>{}));  // the geometry parser's
    // Two calls select both NAME and CLASS as label columns; the label "one p" joins their values
    // with a space.
    c->setProperty(0, import::PropertyTextColumn);
    c->setProperty(1, import::PropertyTextColumn);

    // The configured default is an icon style: icon records use it, the
    // others keep their own style.
    c->setStyles(configured(styles::MeaningIcon, {}), u"");
    ASSERT_TRUE(c->next());
    auto e = elements(*c);
    ASSERT_EQ(e.size(), 2u);  // one icon per part, at its first point
    EXPECT_EQ(e[0].base.kind, magma::KindIcon);
    EXPECT_EQ(e[0].base.point(), A);
    EXPECT_EQ(e[1].base.point(), C);
    EXPECT_EQ(e[1].text, u"one p");
    EXPECT_EQ(e[0].base.category, 255);
    EXPECT_EQ(c->values(), (std::vector<std::u16string>{u"one", u"p"}));

    ASSERT_TRUE(c->next());
    e = elements(*c);
    // {A,B} is kept, {D} is refused as a single point, and {C,C} is refused because all its points
    // are equal.
    ASSERT_EQ(e.size(), 1u);  // the one-point part and the all-equal part are refused
    EXPECT_EQ(e[0].base.kind, magma::KindLine);
    EXPECT_EQ(e[0].points, (std::vector<GisPoint>{A, B}));

    ASSERT_TRUE(c->next());
    e = elements(*c);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].base.kind, magma::KindArea);
    // The spike A,B,A is removed, as in the point-list cases.
    EXPECT_EQ(e[0].points, (std::vector<GisPoint>{A, C, D, A}));

    ASSERT_TRUE(c->next());  // a text record: its style's text, at the first point
    e = elements(*c);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].base.kind, magma::KindText);
    EXPECT_EQ(e[0].base.point(), C);

    ASSERT_TRUE(c->next());
    // The noted record still gives its line; its notes are only counted.
    EXPECT_EQ(c->record().count(), 1);
    ASSERT_TRUE(c->next());  // the last record: deleted on the attribute side
    EXPECT_EQ(c->record().count(), 0);
    EXPECT_FALSE(c->next());

    const auto& warnings = c->warnings().entries();
    // Here entries follow the order in which their reasons first occur: the vertex notes at record
    // 5, then the deletion at record 6.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].reason, meatparser::noteVertexFailed);
    EXPECT_EQ(warnings[0].count, 2);
    EXPECT_EQ(warnings[0].firstRecord, 5);
    EXPECT_EQ(warnings[1].count, 1);
    EXPECT_EQ(warnings[1].firstRecord, 6);

    // Opening again starts counting afresh.
    ASSERT_TRUE(c->open(u"/data/roads"));
    EXPECT_TRUE(c->warnings().empty());
    c->close();
    EXPECT_FALSE(c->isOpen());
    // Once closed, the connection gives no more records.
    EXPECT_FALSE(c->next());
}

// Three geometry records but only two attribute records: stepping stops after two, and the values
// are those of the second pair.
TEST(GisConnection, TheShorterFileEndsTheLockstep) {
    auto c = makeConnection({shape(1, {{A}}), shape(1, {{B}}), shape(1, {{C}})}, {row(u"a", u""), row(u"b", u"")});
    ASSERT_TRUE(c->open(u"x"));
    int records = 0;
    while (c->next()) ++records;
    EXPECT_EQ(records, 2);
    EXPECT_EQ(c->values()[0], u"b");
}

TEST(GisConnection, StylesByColumnValueOrBySourceStyle) {
    std::vector<FakeRecord> geometry = {shape(1, {{A}}, u"red"), shape(1, {{B}}, u"blue"),
                                        shape(2, {{A, B}}, u"red"), shape(1, {{C}}, u"green")};
    std::vector<FakeRecord> attributes = {row(u"a", u"hotel"), row(u"b", u"camp"), row(u"c", u"hotel"),
                                          row(u"d", u"museum")};
    // Collects the style index of each record's first object, or -1 for a record without objects.
    auto styleOf = [](tobrin::GisConnection& c) {
        std::vector<int> indexes;
        while (c.next()) indexes.push_back(c.record().count() ? c.record()[0].style : -1);
        return indexes;
    };
    auto byColumn = makeConnection(geometry, attributes, 1);
    ASSERT_TRUE(byColumn->open(u"x"));
    byColumn->setStyles(configured(styles::MeaningIcon, {u"hotel", u"camp"}), u"CLASS");
    // CLASS is column 1 of the attribute parser.
    EXPECT_EQ(byColumn->styleColumn(), 1);
    // hotel 1, camp 2, a line keeps its source style (index 0), museum: default
    EXPECT_EQ(styleOf(*byColumn), (std::vector<int>{1, 2, 0, 0}));

    auto bySource = makeConnection(geometry, attributes, 2);
    ASSERT_TRUE(bySource->open(u"x"));
    bySource->setStyles(configured(styles::MeaningIcon, {u"green", u"red"}), u"");
    // Green is at index 1 and red at index 2: the red icon gets 2, blue matches no style and gets
    // 0, the line gets 0, and green gets 1.
    EXPECT_EQ(styleOf(*bySource), (std::vector<int>{2, 0, 0, 1}));
}

TEST(GisConnection, DistinctValuesAndStylesCountRecordsOfTheMeaning) {
    std::vector<FakeRecord> geometry = {shape(1, {{A}}, u"red"), shape(2, {{A, B}}, u"blue"),
                                        shape(1, {{B}}, u"red"), shape(1, {{C}}, u"green"),
                                        shape(1, {{D}}, u"")};
    std::vector<FakeRecord> attributes = {row(u"a", u"hotel"), row(u"b", u"road"), row(u"c", u"hotel"),
                                          row(u"d", u"camp"), row(u"e", u"")};
    auto c = makeConnection(geometry, attributes, 1);
    ASSERT_TRUE(c->open(u"x"));
    // The third argument limits values to records of that meaning: with 1, the line's "road" drops
    // out; the empty value is never listed, and a limit of 1 keeps only "hotel".
    EXPECT_EQ(c->distinctValues(u"CLASS", 10, 0), (std::set<std::u16string>{u"camp", u"hotel", u"road"}));
    EXPECT_EQ(c->distinctValues(u"CLASS", 10, 1), (std::set<std::u16string>{u"camp", u"hotel"}));
    EXPECT_EQ(c->distinctValues(u"CLASS", 1, 1), (std::set<std::u16string>{u"hotel"}));
    EXPECT_TRUE(c->distinctValues(u"NOPE", 10, 0).empty());

    styles::StyleList list;
    bool complete = false;
    // camp and hotel fit within the limit of 2, so the list holds the default plus two styles. The
    // named style's icon file name is derived from the value.
    c->buildDistinctStyles(list, u"CLASS", 2, styles::MeaningIcon, complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.at(1)->distinctName(), u"camp");
    EXPECT_EQ(list.at(1)->getProperty(0, 31), u"style_camp.png");
    // The list is rebuilt rather than added to: with a limit of 1 it shrinks to 2 entries and is
    // marked incomplete.
    c->buildDistinctStyles(list, u"CLASS", 1, styles::MeaningIcon, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(list.count(), 2u);

    // The stepping was rewound: the import still starts at the first record.
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->values()[0], u"a");

    auto s = makeConnection(geometry, attributes, 2);
    ASSERT_TRUE(s->open(u"x"));
    // In source-style mode the names come in first-seen order among icon records: red from record
    // 1 and green from record 4. Blue belongs to the line and is not listed.
    s->buildDistinctStyles(list, u"", 10, styles::MeaningIcon, complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(list.count(), 3u);  // default (the unnamed one replaces it), red, green
    EXPECT_EQ(list.at(1)->distinctName(), u"red");
    EXPECT_EQ(list.at(2)->distinctName(), u"green");
    s->buildDistinctStyles(list, u"", 1, styles::MeaningIcon, complete);
    EXPECT_FALSE(complete);
}

TEST(GisConnection, OpeningFailuresAndTitles) {
    auto c = makeConnection({shape(1, {{A}})}, {row(u"a", u"")});
    // The title keeps only the text after the last backslash and lists both extensions.
    EXPECT_EQ(c->sourceTitle(u"C:\\data\\roads"), u"File: roads (geo, att)");
    EXPECT_FALSE(c->open(u"/data/missing"));
    EXPECT_FALSE(c->isOpen());
    // Each file's failure is reported with its extension added, and the two messages are joined by
    // a newline.
    EXPECT_EQ(c->lastError(), "Can't open file '/data/missing.geo'.\nCan't open file '/data/missing.att'.");
    EXPECT_FALSE(c->next());

    // Counted problems of the files, found at open.
    auto geometry = std::make_unique<FakeParser>(std::vector<std::u16string>{u"N"}, std::vector<FakeRecord>{});
    geometry->fileNotesToGive = {"Something left out"};
    // Geometry only, with one column and no records; the single file note is counted twice because
    // of the count of 2 passed at open.
    TestConnection single(std::move(geometry), nullptr);
    EXPECT_EQ(single.sourceTitle(u"C:\\data\\pois"), u"File: pois.geo");
    ASSERT_TRUE(single.open(u"/data/pois"));
    EXPECT_EQ(single.columnNames(), (std::vector<std::u16string>{u"N"}));
    EXPECT_FALSE(single.next());  // no records
    EXPECT_EQ(single.count(), 0);
    ASSERT_EQ(single.warnings().entries().size(), 1u);
    EXPECT_EQ(single.warnings().entries()[0].count, 2);
}

// Formats whose reader is not in the build fail to open with a clear reason;
// those whose reader is fail on a missing file with the reader's reason.
TEST(GisDriver, ConnectionsWithoutTheirReaderSaySo) {
    // For each format, the expected message depends on whether createMeatParser yields a reader
    // for that code in this build.
    tobrin::GisDriver driver;
    const struct {
        const char* identifier;
        int32_t code;
        const char* extension;
        int32_t styleMode;
    } cases[] = {
        {"ZARNGIS_GPX", meatparser::ParserGpx, "gpx", 1},
        {"ZARNGIS_OV2", meatparser::ParserOv2, "ov2", 1},
        {"ZARNGIS_MAPINFO", meatparser::ParserMif, "mif", 2},
        {"ZARNGIS_EDITABLE_XML", meatparser::ParserQex, "xml", 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.identifier);
        import::ImportDataConnection* c = driver.createConnection(k.identifier);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->coordinateMode(), 0);
        EXPECT_EQ(c->styleMode(), k.styleMode);
        // Compares with the first three characters of the expected extension.
        EXPECT_EQ(static_cast<tobrin::GisConnection*>(c)->mainExtension(), std::u16string(k.extension, k.extension + 3));
        EXPECT_FALSE(c->open(u"/nonexistent/folder/pois"));
        if (!meatparser::createMeatParser(k.code)) {
            EXPECT_NE(c->lastError().find("The reader of ." + std::string(k.extension) + " files is not available."),
                      std::string::npos);
        } else {
            EXPECT_NE(c->lastError().find("/nonexistent/folder/pois." + std::string(k.extension)), std::string::npos);
        }
        EXPECT_FALSE(c->next());
        EXPECT_EQ(c->count(), 0);
        driver.releaseConnection(c);
    }
    import::ImportDataConnection* shp = driver.createConnection("ZARNGIS_ARCINFO");
    ASSERT_NE(shp, nullptr);
    // Unlike the four formats above, the shapefile connection reports coordinate mode 2, and its
    // title lists shp and dbf.
    EXPECT_EQ(shp->coordinateMode(), 2);
    EXPECT_EQ(shp->styleMode(), 1);
    EXPECT_EQ(shp->sourceTitle(u"C:\\data\\roads"), u"File: roads (shp, dbf)");
    EXPECT_FALSE(shp->open(u"/nonexistent/folder/roads"));
    EXPECT_FALSE(shp->lastError().empty());
}

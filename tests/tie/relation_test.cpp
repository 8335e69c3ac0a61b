// Relation files written and read back through queries: the import relation,
// fixed-text limits, the uniq check, refusals, loading and damaged files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "filedriver/TempFolder.h"
#include "tie/base.h"
#include "tie/engine/cursorTtr.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/text.h"
#include "support/TestBytes.h"

using namespace tie;
using tie_engine::driverTtr;
using tie_engine::relationTtr2;
using testing::HasSubstr;

using testing_support::errorOf;
using testing_support::fileBytes;
using testing_support::writeBytes;
using testing_support::u32;

namespace {

std::vector<attrInfo> importHeading() {
    return {attrInfo("ID", _uint).setUniq(), attrInfo("NAME", _wstring), attrInfo("NOTE", _wstring)};
}

std::u16string nameOf(uint32_t i) {
    if (i % 3 == 0)
        return u"Bäckerei Müller " + zarn::toWide(std::to_string(i));
    if (i % 3 == 1)
        return u"東京 " + zarn::toWide(std::to_string(i));
    return zarn::toWide("shop " + std::to_string(i));
}

std::u16string noteOf(uint32_t i) {
    if (i % 1000 == 7)
        return std::u16string(20000 + i % 5, u'ø');  // long text
    if (i % 2 == 0)
        return u"";
    return u"note €" + zarn::toWide(std::to_string(i * 7));
}

class RelationTest : public testing::Test {
protected:
    void SetUp() override {
        folder = filedriver::tempFolder() + zarn::toWide(testing::UnitTest::GetInstance()->current_test_info()->name()) + u"/";
        driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, false, false);
        db.registerDriver(driver.get());
    }
    void TearDown() override { db.unregisterDriver(driver.get()); }

    void insertImport(uint32_t rows) {
        db.createRelation("ttr", "import", importHeading(), nullptr);
        query insert(&db, scheme(opInsert, {projItem("import", "ID"), projItem("import", "NAME"),
                                            projItem("import", "NOTE")}, predItem()));
        ASSERT_TRUE(insert.exec());
        for (uint32_t i = 0; i < rows; ++i)
            insert.input({atom(i, _uint), atom(nameOf(i)), atom(noteOf(i))});
        insert.reset(false, false);
    }

    // Rows of "import" whose attribute equals the parameter.
    std::vector<std::vector<atom>> selectWhere(const std::string& attr, int type, const atom& parameter) {
        scheme s(opRead, {relItem("import")},
                 {projItem("import", "ID"), projItem("import", "NAME"), projItem("import", "NOTE")},
                 predItem(makeCompare(cmpEqual, type, std::make_unique<argNode>("import", attr),
                                      std::make_unique<argNode>("_par"))));
        query select(&db, s);
        select.parameters({parameter});
        std::vector<std::vector<atom>> rows;
        if (select.exec()) {
            while (select.fetch())
                rows.push_back(select.output());
        }
        return rows;
    }

    std::vector<std::vector<atom>> selectAll(const std::string& relation, std::vector<projItem> outputs) {
        query select(&db, scheme(opRead, {relItem(relation)}, outputs, predItem()));
        std::vector<std::vector<atom>> rows;
        if (select.exec()) {
            while (select.fetch())
                rows.push_back(select.output());
        }
        return rows;
    }

    std::u16string folder;
    base db;
    std::unique_ptr<driverTtr> driver;
};

}  // namespace

TEST_F(RelationTest, ImportRelationLayout) {
    insertImport(3);
    std::vector<uint8_t> b = fileBytes(folder + u"import.ttr");
    ASSERT_GE(b.size(), 288u + 3 * 378u);
    EXPECT_EQ(u32(b, 0), 0x4242320Fu);
    EXPECT_EQ(u32(b, 8), 3u);
    EXPECT_EQ(u32(b, 12), 3u);
    EXPECT_EQ(u32(b, 16), 16u);  // record size 4 + 0 + 6 + 6
    EXPECT_EQ(u32(b, 20), 288u + 3 * 378u);
    EXPECT_EQ(u32(b, 24), 288u + 3 * 378u + 3 * 16u);
    // Column headers: ID uniq, NAME/NOTE stored as 14 with the bit-stream flag, no codec.
    const size_t h = 288;
    EXPECT_EQ(u32(b, h), uint32_t(_uint));
    EXPECT_EQ(u32(b, h + 12), 4u);
    EXPECT_EQ(u32(b, h + 378), 14u);
    EXPECT_EQ(u32(b, h + 378 + 4), 6u);
    EXPECT_EQ(u32(b, h + 378 + 8), 4u);
    EXPECT_EQ(u32(b, h + 378 + 12), 8u);
    EXPECT_EQ(u32(b, h + 2 * 378 + 8), 10u);
    EXPECT_EQ(b[h + 378 + 80], 0);
    // Record 1 starts in the bit stream where record 0 ended: "Bäckerei Müller 0"
    // (17 units) and "" as null codec words: 9 + 1 words.
    size_t data = 288 + 3 * 378;
    EXPECT_EQ(u32(b, data), 0u);
    EXPECT_EQ(u32(b, data + 16), 320u);
    // The first word holds units 'B' (low half) and 'ä' (high half), most significant byte first.
    size_t var = u32(b, 24);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + var, b.begin() + var + 4), (std::vector<uint8_t>{0x00, 0xE4, 0x00, 0x42}));
    relationTtr2* rel = static_cast<relationTtr2*>(db.findRelation("import"));
    EXPECT_EQ(rel->state(), relationTtr2::loaded);
    EXPECT_THAT(rel->info(), HasSubstr("TTR specific info for name=import\n filename="));
    EXPECT_THAT(rel->info(), HasSubstr(" column=NAME type=14 \n"));
    EXPECT_EQ(rel->attrIdx("NOTE"), 2u);
    EXPECT_THAT(errorOf([&] { rel->attrIdx("X"); }),
                HasSubstr("relationTtr2::attrIdx cannot find attribute name 'X' (relation 'import')"));
}

TEST_F(RelationTest, ImportRowsReadBackForZeroOneThreeAndManyRows) {
    for (uint32_t rows : {0u, 1u, 3u, 100000u}) {
        SCOPED_TRACE(rows);
        insertImport(rows);
        // Through a fresh driver that finds the file by scanning.
        db.unregisterDriver(driver.get());
        driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, true, false);
        db.registerDriver(driver.get());
        std::vector<std::vector<atom>> all = selectAll("import", {projItem("import", "ID"), projItem("import", "NAME"),
                                                                  projItem("import", "NOTE")});
        ASSERT_EQ(all.size(), rows);
        for (uint32_t i = 0; i < rows; ++i) {
            ASSERT_EQ(all[i][0].number, int64_t(i));
            ASSERT_EQ(all[i][1].wtext, nameOf(i));
            ASSERT_EQ(all[i][2].wtext, noteOf(i));
        }
        std::vector<uint32_t> probes = {rows / 2};
        if (rows < 10)
            probes = {0, rows / 2, rows - 1};
        for (uint32_t i : probes) {
            if (i >= rows)
                continue;
            std::vector<std::vector<atom>> byName = selectWhere("NAME", _wstring, atom(nameOf(i)));
            ASSERT_EQ(byName.size(), 1u);
            EXPECT_EQ(byName[0][0].number, int64_t(i));
            EXPECT_EQ(byName[0][2].wtext, noteOf(i));
            std::vector<std::vector<atom>> byId = selectWhere("ID", _uint, atom(i, _uint));
            ASSERT_EQ(byId.size(), 1u);
            EXPECT_EQ(byId[0][1].wtext, nameOf(i));
        }
        if (rows < 10) {
            EXPECT_TRUE(selectWhere("NAME", _wstring, atom(u"nobody")).empty());
            EXPECT_TRUE(selectWhere("ID", _uint, atom(rows + 5, _uint)).empty());
        }
        driver->dropRelation("import");
    }
}

TEST_F(RelationTest, VariableTextsBeyondTheMemoryBudgetGoThroughATemporaryFile) {
    const uint64_t budget = tie_engine::cursorTtr2c::memoryBudget;
    tie_engine::cursorTtr2c::memoryBudget = 3000;
    insertImport(5000);
    tie_engine::cursorTtr2c::memoryBudget = budget;
    std::vector<std::vector<atom>> all = selectAll("import", {projItem("import", "NAME"), projItem("import", "NOTE")});
    ASSERT_EQ(all.size(), 5000u);
    for (uint32_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(all[i][0].wtext, nameOf(i));
        ASSERT_EQ(all[i][1].wtext, noteOf(i));
    }
}

TEST_F(RelationTest, FixedTextLimitsAndOtherColumnKinds) {
    std::vector<attrInfo> heading = {attrInfo("S", _string, 8),     attrInfo("W", _wstring, 8),
                                     attrInfo("I", _int),            attrInfo("C", _char),
                                     attrInfo("UC", _uchar),         attrInfo("SH", _short),
                                     attrInfo("US", _ushort),        attrInfo("I3", _int3),
                                     attrInfo("U3", _uint3),         attrInfo("LL", _longlong),
                                     attrInfo("D", _double),         attrInfo("VS", _string)};
    db.createRelation("ttr", "kinds", heading, nullptr);
    std::vector<projItem> all;
    for (const attrInfo& a : heading)
        all.push_back(projItem("kinds", a.name));
    {
        query insert(&db, scheme(opInsert, all, predItem()));
        insert.exec();
        auto row = [](std::string s, std::u16string w, int64_t i) {
            return std::vector<atom>{atom(s), atom(w), atom(i, _int), atom(-i % 128, _char), atom(i % 256, _uchar),
                                     atom(-i, _short), atom(i, _ushort), atom(-i * 100, _int3), atom(i * 100, _uint3),
                                     atom(i * 5000000000ll, _longlong), atom::fromDouble(double(i) / 4),
                                     atom("v" + s)};
        };
        insert.input(row("12345678", u"1234567", 1));  // the longest texts that fit
        insert.input(row("", u"", 2));
        EXPECT_THAT(errorOf([&] { insert.input(row("123456789", u"x", 3)); }),
                    HasSubstr("colTTRstring::getValue value exceeding (9 >= 9)"));
        EXPECT_THAT(errorOf([&] { insert.input(row("x", u"12345678", 3)); }),
                    HasSubstr("colTTRwstringInd::getValue value exceeding (8 >= 8)"));
        EXPECT_THAT(errorOf([&] { insert.input(row("x", u"x", 40000)); }), HasSubstr("out of the range"));
        insert.input(row("x", u"ü", 3));
        insert.reset(false, false);
    }
    std::vector<std::vector<atom>> rows = selectAll("kinds", all);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].text, "12345678");
    EXPECT_EQ(rows[0][1].wtext, u"1234567");
    EXPECT_EQ(rows[2][1].wtext, u"ü");
    EXPECT_EQ(rows[2][2].number, 3);
    EXPECT_EQ(rows[2][3].number, -3);
    EXPECT_EQ(rows[2][4].number, 3);
    EXPECT_EQ(rows[2][5].number, -3);
    EXPECT_EQ(rows[2][6].number, 3);
    EXPECT_EQ(rows[2][7].number, -300);
    EXPECT_EQ(rows[2][7].type, _int3);
    EXPECT_EQ(rows[2][8].number, 300);
    EXPECT_EQ(rows[2][9].number, 15000000000ll);
    EXPECT_EQ(rows[2][10].real(), 0.75);
    EXPECT_EQ(rows[2][11].text, "vx");
    EXPECT_EQ(rows[1][11].text, "v");
    const attrInfo* w = db.findRelation("kinds")->findAttribute("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type(), _wstring);
    EXPECT_EQ(w->length(), 8u);
}

TEST_F(RelationTest, UniqColumnChecksTheRowNumber) {
    db.createRelation("ttr", "import", importHeading(), nullptr);
    query insert(&db, scheme(opInsert, {projItem("import", "ID"), projItem("import", "NAME")}, predItem()));
    insert.exec();
    EXPECT_THAT(errorOf([&] { insert.input({atom(5, _uint), atom(u"a")}); }),
                HasSubstr("colTTRuniq::getValue supported input value (5) differs from implicit row number (0)"));
    for (uint32_t i = 0; i < 3; ++i)
        insert.input({atom(i, _uint), atom(u"a")});
    insert.reset(false, false);
    std::vector<std::vector<atom>> rows = selectAll("import", {projItem("import", "ID"), projItem("import", "NOTE")});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0].number, 2);
    EXPECT_EQ(rows[2][1].wtext, u"");
}

TEST_F(RelationTest, CreationRefusals) {
    std::vector<attrInfo> twice = {attrInfo("A", _int), attrInfo("A", _int)};
    EXPECT_THAT(errorOf([&] { db.createRelation("ttr", "t", twice, nullptr); }),
                HasSubstr("base::createRelation attribute 'A' detected twice in relation 't'"));
    EXPECT_THAT(errorOf([&] { db.createRelation("xyz", "t", importHeading(), nullptr); }),
                HasSubstr("base::createRelation cannot find driver name='xyz'"));
    attrInfo nullable("A", _int);
    nullable.notNull = false;
    EXPECT_THAT(errorOf([&] { db.createRelation("ttr", "t", {nullable}, nullptr); }),
                HasSubstr("relationTtr2::createColHeaders all attributes must be notNull in relation t"));
    EXPECT_THAT(errorOf([&] { db.createRelation("ttr", "t", {}, nullptr); }),
                HasSubstr("cannot create relation 't' with no attributes"));
    EXPECT_EQ(errorOf([&] { db.createRelation("ttr", "t63", {attrInfo(std::string(63, 'a'), _int)}, nullptr); }), "");
    EXPECT_THAT(errorOf([&] { db.createRelation("ttr", "t64", {attrInfo(std::string(64, 'a'), _int)}, nullptr); }),
                HasSubstr("name of the attribute '" + std::string(64, 'a') + "' exceeds allowed size in relation t64"));
    std::u16string longName(128, u'n');
    EXPECT_THAT(errorOf([&] { db.createRelation("ttr", "t", {attrInfo("A", _int)}, &longName); }),
                HasSubstr("relationTtr2::relationTtr2 userName length exceeded"));
    EXPECT_THAT(errorOf([&] { db.createRelation("ttr", "t", {attrInfo("A", _wstring).setCodec("cities")}, nullptr); }),
                HasSubstr("driverTtr::codebook cannot find codebook for _prefix='' name='cities'"));

    db.createRelation("ttr", "import", importHeading(), nullptr);
    EXPECT_THAT(errorOf([&] { db.createRelation("ttr", "import", importHeading(), nullptr); }),
                HasSubstr("driverTtr::createRelation relation relname import already exists."));
    driver->dropRelation("import");
    EXPECT_EQ(errorOf([&] { db.createRelation("ttr", "import", importHeading(), nullptr); }), "");
    EXPECT_THAT(errorOf([&] { driver->dropRelation("none"); }), HasSubstr("driverTtr::dropRelation relation 'none' not found."));
}

TEST_F(RelationTest, CursorAndQueryRefusals) {
    auto* rel = db.createRelation("ttr", "import", importHeading(), nullptr);
    std::vector<tie_engine::curInfo*> infos;
    auto request = [](bool read, bool update, bool insert, bool remove) {
        tie_engine::cursorRequest r;
        r.read = read;
        r.update = update;
        r.insert = insert;
        r.remove = remove;
        return r;
    };
    EXPECT_THAT(errorOf([&] { rel->createCursorInfo(infos, request(true, true, false, false)); }),
                HasSubstr("relationTtr2::createCursorInfo  update or delete cursors are not supported"));
    EXPECT_THAT(errorOf([&] { rel->createCursorInfo(infos, request(true, false, true, false)); }),
                HasSubstr("relationTtr2::createCursorInfo  insert and select cursor is not supported"));
    EXPECT_THAT(errorOf([&] { rel->createCursorInfo(infos, request(true, false, false, false)); }),
                HasSubstr("cannot read from the table which was not previously initialised"));
    EXPECT_THAT(errorOf([&] { rel->releaseCursorInfo(nullptr); }), HasSubstr("relationTtr2::releaseCursorInfo curInfo not found"));

    scheme select(opRead, {relItem("import")}, {projItem("import", "ID")},
                  predItem(makeCompare(cmpEqual, _uint, std::make_unique<argNode>("import", "ID"),
                                       std::make_unique<argNode>("_par"))));
    query q;
    EXPECT_THAT(errorOf([&] { q.exec(); }), HasSubstr("query::exec cannot call exec() when its state is _before_init"));
    EXPECT_THAT(errorOf([&] { q.parameters({}); }),
                HasSubstr("query::parameters cannot call parameters() before scheme initialisation"));
    q.setScheme(select);
    EXPECT_EQ(q.state(), query::_before_init);
    EXPECT_THAT(errorOf([&] { q.exec(); }), HasSubstr("_before_init"));
    EXPECT_THAT(errorOf([&] { q.input({}); }), HasSubstr("execNull::input cannot call input before query initialisation"));
    EXPECT_THAT(errorOf([&] { q.init(nullptr); }), HasSubstr("query::init cannot set 0 as base pointer"));
    EXPECT_TRUE(q.init(&db));
    EXPECT_EQ(q.state(), query::_initialised);
    q.parameters({atom(0, _uint)});
    EXPECT_THAT(errorOf([&] { q.exec(); }), HasSubstr("cannot read from the table which was not previously initialised"));

    {
        query insert(&db, scheme(opInsert, {projItem("import", "ID")}, predItem()));
        insert.exec();
        insert.input({atom(0, _uint)});
        insert.input({atom(1, _uint)});
        EXPECT_THAT(errorOf([&] { insert.output(); }),
                    HasSubstr("execInsertSingle::output  cannot call output() when no output is defined by the schema"));
        EXPECT_THAT(errorOf([&] { insert.input({}); }), HasSubstr("execInsertSingle::input"));
    }  // destroying the query finishes the file
    EXPECT_THAT(errorOf([&] { rel->createCursorInfo(infos, request(false, false, true, false)); }),
                HasSubstr("cannot insert into the table which was already initialised"));
    EXPECT_THAT(errorOf([&] { scheme bad; query(&db, bad); }),
                HasSubstr("query::query cannot create query from an invalid scheme"));
    EXPECT_THAT(errorOf([] { scheme bad; query(nullptr, bad); }),
                HasSubstr("query::init cannot set 0 as base pointer"));

    q.parameters({atom(1, _uint)});
    ASSERT_TRUE(q.exec());
    EXPECT_THAT(errorOf([&] { q.input({}); }), HasSubstr("execReadSingle::input cannot call input in non-modifying query"));
    EXPECT_TRUE(q.fetch());
    EXPECT_EQ(q.output()[0].number, 1);
    EXPECT_FALSE(q.fetch());
    EXPECT_THAT(errorOf([&] { q.fetch(); }), HasSubstr("query::exec cannot call fetch() -- incorrect query state"));
    q.parameters({});
    EXPECT_THAT(errorOf([&] { q.exec(); }),
                HasSubstr("PredParams different sizes of predicate param array and query input params"));

    scheme missing(opRead, {relItem("import")}, {projItem("import", "ID")},
                   predItem(makeCompare(cmpEqual, _int, std::make_unique<argNode>("import", "XX"),
                                        std::make_unique<constNode>(atom(1, _int)))));
    query m(&db, missing);
    EXPECT_THAT(errorOf([&] { m.exec(); }), HasSubstr("argNode::eval cannot evaluate undefined reference 'import.XX'"));
    query del(&db, scheme(opDelete, {relItem("import")}, {}, predItem()));
    EXPECT_THAT(errorOf([&] { del.exec(); }), HasSubstr("update or delete cursors are not supported"));
    EXPECT_THAT(errorOf([&] { query(&db, scheme(opRead, {relItem("zz")}, {}, predItem())).exec(); }),
                HasSubstr("planner::createExecutor cannot find single relation zz"));
}

TEST_F(RelationTest, ScanAssignsIndexFilesAndLoadsTheOlderForm) {
    insertImport(2);
    std::u16string path = folder + u"import.ttr";
    // The older form: no max_varitem_size, column headers at 284.
    std::vector<uint8_t> b = fileBytes(path);
    std::vector<uint8_t> old(b.begin(), b.begin() + 284);
    old[0] = 0x33;
    old.insert(old.end(), b.begin() + 288, b.end());
    for (size_t at : {20u, 24u}) {
        uint32_t v = u32(old, at) - 4;
        for (int i = 0; i < 4; ++i)
            old[at + i] = uint8_t(v >> (8 * i));
    }
    writeBytes(folder + u"older.ttr", old);
    writeBytes(folder + u"import_ID_NAME.thn", {1, 2, 3});
    writeBytes(folder + u"xyz_ID.thn", {1, 2, 3});

    db.unregisterDriver(driver.get());
    driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, true, false);
    testing::internal::CaptureStderr();
    db.registerDriver(driver.get());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("driverTtr::setup cannot guess corresponding relation name from index filename"));
    EXPECT_THAT(err, HasSubstr("xyz_ID.thn"));
    const auto& files = driver->relationFiles();
    ASSERT_EQ(files.count("import"), 1u);
    ASSERT_EQ(files.at("import").indexes.size(), 1u);
    EXPECT_EQ(files.at("import").indexes[0].name, "import_ID_NAME");

    auto* older = static_cast<relationTtr2*>(db.findRelation("older"));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->header().maxVarItem, 1024u);
    std::vector<std::vector<atom>> rows = selectAll("older", {projItem("older", "NAME"), projItem("older", "ID")});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].wtext, nameOf(1));
    EXPECT_EQ(rows[1][1].number, 1);
}

TEST_F(RelationTest, DamagedFilesAreRefused) {
    insertImport(50);
    std::vector<uint8_t> good = fileBytes(folder + u"import.ttr");
    struct damage {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<damage> cases;
    cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 100), "cannot read header block"});
    auto magic = good;
    magic[0] = 0;
    cases.push_back({"magic", magic, "wrong magic number (file '"});
    auto count = good;
    count[10] = 0x10;
    cases.push_back({"count", count, "is damaged (records beyond the variable area)"});
    auto column = good;
    column[288 + 378 + 8] = 200;  // NAME offset outside the record
    cases.push_back({"column", column, "is damaged"});
    cases.push_back({"headers", std::vector<uint8_t>(good.begin(), good.begin() + 700), "cannot read header block"});
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 288 + 3 * 378 + 100), "is damaged"});
    for (const damage& d : cases) {
        std::u16string path = folder + zarn::toWide(d.name) + u".ttr";
        writeBytes(path, d.bytes);
        EXPECT_THAT(errorOf([&] { relationTtr2 r(driver.get(), d.name, path); }), HasSubstr(d.message)) << d.name;
    }
    // A variable area cut short: rows before the cut read, the cut one fails cleanly.
    auto var = good;
    var.resize(var.size() - 8);
    uint32_t varStart = u32(var, 24);
    ASSERT_LT(varStart, var.size());
    std::u16string path = folder + u"varcut.ttr";
    writeBytes(path, var);
    db.unregisterDriver(driver.get());
    driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, true, false);
    db.registerDriver(driver.get());
    EXPECT_THAT(errorOf([&] { selectAll("varcut", {projItem("varcut", "NOTE")}); }),
                HasSubstr("colTTRCommonVar::parse cannot parse"));
}

TEST(BaseLifetime, DriversAndBasesMayBeDeletedInEitherOrder) {
    std::u16string folder = filedriver::tempFolder() + u"lifetime/";
    {
        base db;
        auto ttr = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, false, false);
        db.registerDriver(ttr.get());
        db.createRelation("ttr", "a", {attrInfo("X", _int)}, nullptr);
        ttr.reset();  // leaves the base
        EXPECT_TRUE(db.drivers().empty());
        EXPECT_EQ(db.findRelation("a"), nullptr);
    }
    {
        driverTtr ttr(std::vector<tie_engine::directoryEntry>{{"", folder}}, false, false);
        {
            base db;
            db.registerDriver(&ttr);
            EXPECT_EQ(ttr.base(), &db);
        }
        EXPECT_EQ(ttr.base(), nullptr);
    }
}

TEST_F(RelationTest, RecordsStartWithTheStreamPositionOnlyWithVariableTexts) {
    db.createRelation("ttr", "fixed", {attrInfo("A", _int), attrInfo("S", _string, 3)}, nullptr);
    db.createRelation("ttr", "mixed", {attrInfo("A", _int), attrInfo("S", _string)}, nullptr);
    std::vector<uint8_t> fixed = fileBytes(folder + u"fixed.ttr");
    std::vector<uint8_t> mixed = fileBytes(folder + u"mixed.ttr");
    EXPECT_EQ(u32(fixed, 16), 7u);          // 4 + 3
    EXPECT_EQ(u32(fixed, 288 + 8), 0u);     // A at offset 0
    EXPECT_EQ(u32(mixed, 16), 14u);         // 4 (position) + 4 + 6
    EXPECT_EQ(u32(mixed, 288 + 8), 4u);
    EXPECT_EQ(u32(mixed, 288 + 378 + 8), 8u);
}

TEST_F(RelationTest, LegacyVariableTextsAreRead) {
    // A relation with two 6-byte fields, turned into legacy variable texts:
    // offset and length into the variable area, scrambled text there.
    db.createRelation("ttr", "legacy", {attrInfo("N", _string, 6), attrInfo("W", _wstring, 3)}, nullptr);
    {
        query insert(&db, scheme(opInsert, {projItem("legacy", "N"), projItem("legacy", "W")}, predItem()));
        insert.exec();
        insert.input({atom("x"), atom(u"y")});
    }
    std::u16string path = folder + u"legacy.ttr";
    std::vector<uint8_t> b = fileBytes(path);
    const size_t header = 288, record = 288 + 2 * 378;
    b[header + 12] = 1;        // N: legacy variable narrow text
    b[header + 378 + 12] = 1;  // W: legacy variable wide text (stored type 14)
    const uint8_t narrowMask = tie_engine::scrambleNarrow;
    const uint16_t wideMask = tie_engine::scrambleWide;
    std::vector<uint8_t> var = {uint8_t('a' ^ narrowMask), uint8_t('b' ^ narrowMask), uint8_t('c' ^ narrowMask)};
    for (char16_t u : std::u16string(u"ü€")) {
        var.push_back(uint8_t((u ^ wideMask) & 0xFF));
        var.push_back(uint8_t((u ^ wideMask) >> 8));
    }
    uint8_t fields[12] = {0, 0, 0, 0, 3, 0, 3, 0, 0, 0, 4, 0};
    std::memcpy(&b[record], fields, 12);
    b.insert(b.end(), var.begin(), var.end());
    writeBytes(path, b);
    relationTtr2 loaded(driver.get(), "legacy", path);
    EXPECT_TRUE(loaded.attributes()[0].isVariable());
    db.unregisterDriver(driver.get());
    driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, true, false);
    db.registerDriver(driver.get());
    std::vector<std::vector<atom>> rows = selectAll("legacy", {projItem("legacy", "N"), projItem("legacy", "W")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].text, "abc");
    EXPECT_EQ(rows[0][1].wtext, u"ü€");
    // A length that runs past the file.
    b[record + 4] = 200;
    writeBytes(path, b);
    db.unregisterDriver(driver.get());
    driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, true, false);
    db.registerDriver(driver.get());
    EXPECT_THAT(errorOf([&] { selectAll("legacy", {projItem("legacy", "N")}); }),
                HasSubstr("colTTRstringVar::setValue cannot parse"));
}

namespace {

// Open descriptors of this process on the file.
int openHandles(const std::u16string& path) {
    int count = 0;
    const std::string target = std::filesystem::canonical(zarn::toNarrow(path)).string();
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error).string() == target)
            ++count;
    }
    return count;
}

}  // namespace

TEST_F(RelationTest, QueriesShareOneReadHandleThatStaysOpen) {
    insertImport(50);
    const std::u16string path = folder + u"import.ttr";
    EXPECT_EQ(openHandles(path), 0);
    for (int run = 0; run < 3; ++run) {
        query select(&db, scheme(opRead, {relItem("import")}, {projItem("import", "NAME")}, predItem()));
        ASSERT_TRUE(select.exec());
        query second(&db, scheme(opRead, {relItem("import")}, {projItem("import", "NOTE")}, predItem()));
        ASSERT_TRUE(second.exec());
        EXPECT_EQ(openHandles(path), 1);  // two cursors, one handle
    }
    EXPECT_EQ(openHandles(path), 1);  // kept for the next query
    auto* rel = static_cast<relationTtr2*>(db.findRelation("import"));
    rel->share(true);
    EXPECT_THAT(rel->info(), HasSubstr("persistent_count=1"));
    rel->share(false);
    EXPECT_EQ(openHandles(path), 0);  // the last holder let it go
    EXPECT_EQ(selectWhere("ID", _uint, atom(7, _uint)).size(), 1u);
}

TEST_F(RelationTest, SeveralRelationsInsertIntoTheInputsRelationAndRefuseTheRest) {
    insertImport(3);
    db.createRelation("ttr", "extra", {attrInfo("ID", _uint).setUniq(), attrInfo("V", _int)}, nullptr);
    {
        scheme s;
        s.operation = opInsert;
        s.relations = {relItem("import"), relItem("extra")};
        s.inputs = {projItem("extra", "ID"), projItem("extra", "V")};
        query insert(&db, s);
        ASSERT_TRUE(insert.exec());
        insert.input({atom(0, _uint), atom(-4, _int)});
        insert.input({atom(1, _uint), atom(9, _int)});
        EXPECT_THAT(errorOf([&] { insert.output(); }), HasSubstr("execInsertCross::output"));
    }
    EXPECT_EQ(selectAll("extra", {projItem("extra", "V")}).size(), 2u);
    // Reading both: every pair, the import rows outside.
    query cross(&db, scheme(opRead, {relItem("import"), relItem("extra")},
                            {projItem("import", "ID"), projItem("extra", "V")}, predItem()));
    std::vector<std::pair<int64_t, int64_t>> pairs;
    ASSERT_TRUE(cross.exec());
    while (cross.fetch())
        pairs.push_back({cross.output()[0].number, cross.output()[1].number});
    EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int64_t>>{{0, -4}, {0, 9}, {1, -4}, {1, 9}, {2, -4}, {2, 9}}));
    EXPECT_EQ(errorOf([&] { cross.input({atom(1, _int)}); }),
              "execReadCross::input cannot call input in non-modifying query");
    // Modify and delete over several relations are refused by the relations.
    for (int op : {opModify, opDelete}) {
        scheme s;
        s.operation = op;
        s.relations = {relItem("import"), relItem("extra")};
        if (op == opModify)
            s.inputs = {projItem("extra", "V")};
        query q(&db, s);
        EXPECT_EQ(errorOf([&] { q.exec(); }), "relationTtr2::createCursorInfo  update or delete cursors are not supported");
    }
    // A predicate naming a relation the scheme lacks, in the predicate-driven mode.
    query bad(&db, scheme(opRead, {relItem("import"), relItem("extra")}, {projItem("import", "ID")},
                          predItem(makeCompare(cmpEqual, _uint, std::make_unique<argNode>("#uvcs", "id"),
                                               std::make_unique<constNode>(atom(0, _uint)))),
                          joinPredicate));
    EXPECT_EQ(errorOf([&] { bad.exec(); }), "planner::predicateDealReorder cannot find relation '#uvcs'");
}

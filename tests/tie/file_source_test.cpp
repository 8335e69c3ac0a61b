// The driver over a file source: relations, index files and codebooks of
// entries that are plain folders or archives, found by their kind and read
// through the archive; relation names, the shared-codebook rule of data
// formats above 20, the language list, an empty source and damaged entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "filedriver/FileOp.h"
#include "filedriver/FileSource.h"
#include "filedriver/TempFolder.h"
#include "filedriver/ZarnArchive.h"
#include "support/CodebookFiles.h"
#include "support/TestBytes.h"
#include "tie/base.h"
#include "tie/engine/indexChoice.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/path.h"
#include "zarn/text.h"

using namespace tie;
using tie_engine::driverTtr;
using tie_engine::relationTtr2;
using testing::HasSubstr;
using testing_support::errorOf;

namespace {

// A file source over a list of entries, each a folder or an archive.
class ListSource : public filedriver::FileSource {
public:
    struct Entry {
        Entry(std::string n, std::u16string f, uint32_t fmt, std::string lang = "", uint16_t s = 0xFFFF)
            : name(std::move(n)), folder(std::move(f)), format(fmt), languages(std::move(lang)), sheet(s) {}
        std::string name;
        std::u16string folder;  // ending with '/'
        uint32_t format;
        std::string languages;
        uint16_t sheet;  // carried by the entry's relation files
    };

    std::vector<filedriver::SourceFile> filesOfKind(int32_t kind) override {
        const char16_t* extensions = kind == filedriver::SourceRelationFiles ? u"ttr"
                                     : kind == filedriver::SourceIndexFiles  ? u"thn,thf"
                                                                             : nullptr;
        std::vector<filedriver::SourceFile> files;
        for (const Entry& e : entries) {
            if (extensions != nullptr) {
                for (const std::u16string& path : filedriver::findFiles(e.folder, extensions, 1))
                    files.push_back({e.name, path, kind == filedriver::SourceRelationFiles ? e.sheet : uint16_t(0xFFFF)});
            }
        }
        return files;
    }
    std::u16string folderPath(const std::string& entry) override { return find(entry) ? find(entry)->folder : u""; }
    uint32_t formatNumber(const std::string& entry) override { return find(entry) ? find(entry)->format : 0; }
    std::string languageList(const std::string& entry) override { return find(entry) ? find(entry)->languages : ""; }
    std::string sheetName(uint16_t number) override { return number == 14 ? "britain_ta_pcd" : ""; }

    std::vector<Entry> entries;

private:
    const Entry* find(const std::string& name) const {
        for (const Entry& e : entries) {
            if (e.name == name)
                return &e;
        }
        return nullptr;
    }
};

const std::vector<std::u16string> nameWords = {u"Alpha", u"alpine", u"Bäcker", u"Cafe", u"Zed", u" ", u"x"};

std::u16string nameOf(uint32_t i) { return nameWords[i % 4] + nameWords[(i / 4) % 7] + nameWords[i % 5]; }

std::vector<attrInfo> placesHeading() {
    return {attrInfo("ID", _uint).setUniq(), attrInfo("K", _int), attrInfo("NAME", _wstring).setCodec("names"),
            attrInfo("NOTE", _wstring)};
}

// One folder "plain" with the relation "places" (a codebook column), its
// THN index on K and THF index on NAME, and the codebook "names.tcb"; the
// same files copied into the folder "sheet" and packed into "sheet.mca".
class FileSourceTest : public testing::Test {
protected:
    void SetUp() override {
        root = filedriver::tempFolder() + zarn::toWide(testing::UnitTest::GetInstance()->current_test_info()->name()) + u"/";
        plain = root + u"plain/";
        filedriver::makeDirectories(plain);
        std::vector<std::u16string> texts = nameWords;
        testsupport::writeCodebook(zarn::toNarrow(plain + u"names.tcb"),
                                   testsupport::codebookBytes(testsupport::completeCode(texts)));
        {
            base db;
            driverTtr writer({{"", plain}}, false, false);
            db.registerDriver(&writer);
            auto* rel = static_cast<relationTtr2*>(db.createRelation("ttr", "places", placesHeading(), nullptr));
            query insert(&db, scheme(opInsert, {projItem("places", "ID"), projItem("places", "K"),
                                                projItem("places", "NAME"), projItem("places", "NOTE")},
                                     predItem()));
            insert.exec();
            for (uint32_t i = 0; i < 300; ++i)
                insert.input({atom(i, _uint), atom(int64_t(i % 13) - 4, _int), atom(nameOf(i)),
                              atom(u"note " + zarn::toWide(std::to_string(i)))});
            insert.reset(false, false);
            rel->createIndex("places_K", {"K"}, {});
            rel->createIndex("places_NAME", {"NAME"}, {"sorted=no"});
            db.unregisterDriver(&writer);
        }
        files = {plain + u"places.ttr", plain + u"places_K.thn", plain + u"places_NAME.thf", plain + u"names.tcb"};
        sheet = root + u"sheet/";
        filedriver::makeDirectories(sheet);
        for (const std::u16string& f : files)
            std::filesystem::copy_file(zarn::toNarrow(f), zarn::toNarrow(sheet + zarn::fileName(f)));
        archive = root + u"sheet.mca/";
        filedriver::ArchiveOptions options;
        options.blockSize = 4096;  // several blocks per entry
        filedriver::ZarnArchive::create(root + u"sheet.mca", files, options);
    }
    void TearDown() override {
        if (driver)
            db.unregisterDriver(driver.get());
    }

    void open(bool scan = true) {
        if (driver)
            db.unregisterDriver(driver.get());
        driver = std::make_unique<driverTtr>(&source, scan, true);
        db.registerDriver(driver.get());
    }

    // The rows of a relation (every attribute), printed, in the order read.
    std::vector<std::string> rows(base& from, const std::string& relName, std::unique_ptr<predicate> tree = nullptr) {
        std::vector<projItem> outs;
        for (const char* a : {"ID", "K", "NAME", "NOTE"})
            outs.push_back(projItem(relName, a));
        query q(&from, scheme(opRead, {relItem(relName)}, outs, tree ? predItem(std::move(tree)) : predItem()));
        std::vector<std::string> out;
        if (q.exec()) {
            while (q.fetch()) {
                std::u16string line;
                for (const atom& v : q.output())
                    line += v.print() + u";";
                out.push_back(zarn::toNarrow(line));
            }
        }
        return out;
    }

    // The rows of "places" read from the plain folder.
    std::vector<std::string> plainRows(std::unique_ptr<predicate> tree = nullptr) {
        base other;
        driverTtr reader({{"", plain}}, true, false);
        other.registerDriver(&reader);
        std::vector<std::string> out = rows(other, "places", std::move(tree));
        other.unregisterDriver(&reader);
        return out;
    }

    std::u16string root, plain, sheet, archive;
    std::vector<std::u16string> files;
    ListSource source;
    base db;
    std::unique_ptr<driverTtr> driver;
};

std::unique_ptr<predicate> keyIs(const std::string& relName, int k) {
    return makeCompare(cmpEqual, _int, std::make_unique<argNode>(relName, "K"), std::make_unique<constNode>(atom(k, _int)));
}

std::unique_ptr<predicate> nameBegins(const std::string& relName, const std::u16string& text) {
    return makeCompare(cmpBeginLike, _wstring, std::make_unique<argNode>(relName, "NAME"),
                       std::make_unique<constNode>(atom(text)));
}

std::unique_ptr<predicate> nameIs(const std::string& relName, const std::u16string& text) {
    return makeCompare(cmpEqual, _wstring, std::make_unique<argNode>(relName, "NAME"),
                       std::make_unique<constNode>(atom(text)));
}

}  // namespace

// The relation, its indexes and its codebook are found in a folder entry and
// inside an archive entry, and read as from the plain folder.
TEST_F(FileSourceTest, FolderAndArchiveEntriesReadLikeThePlainFolder) {
    source.entries = {{"folder_sheet", sheet, 7}, {"packed_sheet", archive, 7}};
    open();
    EXPECT_TRUE(driver->knows("folder_sheet/places"));
    EXPECT_TRUE(driver->knows("packed_sheet/places"));
    const std::vector<std::string> expected = plainRows();
    ASSERT_EQ(expected.size(), 300u);
    EXPECT_THAT(expected[5], HasSubstr(zarn::toNarrow(nameOf(5))));
    for (const char* name : {"folder_sheet/places", "packed_sheet/places"}) {
        EXPECT_EQ(rows(db, name), expected) << name;
        auto* rel = static_cast<relationTtr2*>(db.findRelation(name));
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(rel->attributes()[2].codec, "names:0");
        std::string prefix = std::string(name).substr(0, std::string(name).find('/') + 1);
        EXPECT_TRUE(rel->hasIndex(prefix + "places_K"));
        EXPECT_TRUE(rel->hasIndex(prefix + "places_NAME"));
        EXPECT_EQ(db.indexes().count(prefix + "places_K"), 1u);
    }
    auto* packed = static_cast<relationTtr2*>(db.findRelation("packed_sheet/places"));
    EXPECT_THAT(packed->info(), HasSubstr("sheet.mca/places_K.thn"));
    EXPECT_THAT(packed->info(), HasSubstr("sheet.mca/places_NAME.thf"));
    EXPECT_EQ(driver->relationFiles().at("packed_sheet/places").path, archive + u"places.ttr");
}

// Selects that the archive's indexes serve: the cursor chooses them, their
// positions hold the rows a scan finds (and few others), and the query
// returns those rows.
TEST_F(FileSourceTest, IndexesInsideTheArchiveServeSelects) {
    source.entries = {{"packed", archive, 7}};
    open();
    auto* rel = static_cast<relationTtr2*>(db.findRelation("packed/places"));
    ASSERT_NE(rel, nullptr);
    std::vector<std::unique_ptr<predicate> (*)(const std::string&)> cases = {
        [](const std::string& r) { return keyIs(r, 3); },
        [](const std::string& r) { return keyIs(r, -4); },
        [](const std::string& r) { return keyIs(r, 99); },
        [](const std::string& r) { return nameBegins(r, u"Bäcker"); },
        [](const std::string& r) { return nameBegins(r, u"Alpha Alp"); },
        [](const std::string& r) { return nameIs(r, nameOf(17)); },
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<std::string> expected = plainRows(cases[c]("places"));
        std::set<int64_t> scanned;
        for (const std::string& line : expected)
            scanned.insert(std::stoll(line));
        // What the cursor's index choice gives for the archive's relation.
        std::unique_ptr<predicate> tree = cases[c]("packed/places");
        std::vector<argNode*> args;
        tree->collectArguments(args);
        std::vector<atom> values(rel->attributes().size());
        for (argNode* a : args)
            a->bind(&values.at(rel->attrIdx(a->attributeName())));
        tie_engine::indexChoice choice;
        ASSERT_TRUE(choice.choose(*rel, values, {tree.get()})) << "case " << c;
        std::set<int64_t> positions;
        for (int64_t p = choice.first(); p >= 0; p = choice.next())
            positions.insert(p);
        // A prefix index may name more records than match (a chain holds
        // every record below its entry); the cursor checks them.
        EXPECT_TRUE(std::includes(positions.begin(), positions.end(), scanned.begin(), scanned.end())) << "case " << c;
        EXPECT_LT(positions.size(), 100u) << "case " << c;
        EXPECT_EQ(rows(db, "packed/places", cases[c]("packed/places")), expected) << "case " << c;
    }
}

// Relation names: entry + "/" + stem, or the sheet name of a file that
// stands for a sheet (the stem when the number is unknown); index files go
// to the relation their stem names within the entry, others are reported and
// skipped; without scanning nothing is known.
TEST_F(FileSourceTest, NamesOfRelationsAndIndexes) {
    std::u16string lone = root + u"lone/";
    filedriver::makeDirectories(lone);
    std::filesystem::copy_file(zarn::toNarrow(plain + u"places_K.thn"), zarn::toNarrow(lone + u"orphan_K.thn"));
    source.entries = {{"a", sheet, 7}, {"b", archive, 7, "", 14}, {"c", archive, 7, "", 999}, {"d", lone, 7}};
    testing::internal::CaptureStderr();
    open();
    std::string stderrText = testing::internal::GetCapturedStderr();
    std::vector<std::string> names;
    for (const auto& [name, file] : driver->relationFiles())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a/places", "b/britain_ta_pcd", "c/places"}));
    EXPECT_EQ(driver->relationFiles().at("a/places").indexes.size(), 2u);
    EXPECT_EQ(driver->relationFiles().at("a/places").indexes[0].name, "a/places_K");
    EXPECT_EQ(driver->relationFiles().at("c/places").indexes.size(), 2u);
    EXPECT_THAT(stderrText, HasSubstr("driverTtr::setup cannot guess corresponding relation name from index filename '" +
                                      zarn::toNarrow(lone) + "orphan_K.thn'"));
    // The renamed relation reads its rows from the archive.
    EXPECT_EQ(rows(db, "b/britain_ta_pcd").size(), 300u);
    EXPECT_EQ(db.findRelation("d/orphan"), nullptr);

    open(false);
    EXPECT_TRUE(driver->relationFiles().empty());
    EXPECT_EQ(db.findRelation("a/places"), nullptr);
}

// The codebook of a relation comes from the folder the source gives for its
// entry. Entries whose data format is above 20 share a codebook by its spec;
// others each read their own.
TEST_F(FileSourceTest, CodebooksThroughTheFolderPathAndTheFormatRule) {
    struct formatCase {
        uint32_t format;
        bool shared;
    };
    for (const formatCase& c : {formatCase{7, false}, formatCase{20, false}, formatCase{21, true}, formatCase{1002, true}}) {
        source.entries = {{"f", sheet, c.format}, {"p", archive, c.format}};
        open();
        tie_engine::ACompress* fromFolder = driver->codebook("names:0", "f/");
        tie_engine::ACompress* fromArchive = driver->codebook("names:0", "p/");
        EXPECT_EQ(fromFolder == fromArchive, c.shared) << c.format;
        EXPECT_EQ(driver->codebook("names:0", "f/"), fromFolder);  // kept under its key
        EXPECT_EQ(rows(db, "p/places"), plainRows()) << c.format;
        EXPECT_EQ(rows(db, "f/places"), plainRows()) << c.format;
        EXPECT_THAT(errorOf([&] { driver->codebook("names", "unknown/"); }),
                    HasSubstr("driverTtr::codebook cannot find codebook for _prefix='unknown/' name='names'"));
        EXPECT_THAT(errorOf([&] { driver->codebook("absent", "p/"); }),
                    HasSubstr("driverTtr::codebook cannot find codebook for _prefix='p/' name='absent'"));
        // A shared codebook is registered under the whole spec, so another
        // magic is a new key and is checked; a prefixed key is already loaded.
        std::string other = errorOf([&] { driver->codebook("names:5", "p/"); });
        if (c.shared)
            EXPECT_THAT(other, HasSubstr("not compatible ttr.magic=5 cbk.magic=0"));
        else
            EXPECT_EQ(other, "");
    }
}

// The language of the base picks its part of every wide text by the
// position in the entry's language list; without a list, a language outside
// it, or without a file source, the whole text or its first part.
TEST_F(FileSourceTest, LanguageIndexFromTheEntrysLanguageList) {
    std::u16string multi = root + u"multi/";
    {
        base w;
        driverTtr writer({{"", multi}}, false, false);
        w.registerDriver(&writer);
        w.createRelation("ttr", "names", {attrInfo("ID", _uint).setUniq(), attrInfo("NAME", _wstring),
                                          attrInfo("CODE", _string, 8)}, nullptr);
        query insert(&w, scheme(opInsert, {projItem("names", "ID"), projItem("names", "NAME"), projItem("names", "CODE")},
                                predItem()));
        insert.exec();
        insert.input({atom(0, _uint), atom(u"Kirche|Church|Église"), atom("a|b")});
        insert.input({atom(1, _uint), atom(u"Park||Parc"), atom("c")});
        insert.input({atom(2, _uint), atom(u"Solo"), atom("d")});
        insert.reset(false, false);
        w.unregisterDriver(&writer);
    }
    filedriver::ZarnArchive::create(root + u"multi.mca", {multi + u"names.ttr"});
    source.entries = {{"m", root + u"multi.mca/", 7, "de,en,fr"}, {"bare", multi, 7, ""}};
    open();
    auto names = [&](const std::string& relName) {
        query q(&db, scheme(opRead, {relItem(relName)}, {projItem(relName, "NAME"), projItem(relName, "CODE")}, predItem()));
        std::vector<std::u16string> out;
        if (q.exec()) {
            while (q.fetch()) {
                out.push_back(q.output()[0].wtext);
                EXPECT_EQ(q.output()[1].text.find('|') != std::string::npos, out.size() == 1);  // narrow texts stay whole
            }
        }
        return out;
    };
    const std::vector<std::u16string> whole = {u"Kirche|Church|Église", u"Park||Parc", u"Solo"};
    const std::pair<std::string, std::vector<std::u16string>> cases[] = {
        {"", whole},
        {"de", {u"Kirche", u"Park", u"Solo"}},
        {"en", {u"Church", u"Park", u"Solo"}},  // an empty part gives the first
        {"fr", {u"Église", u"Parc", u"Solo"}},
        {"xx", {u"Kirche", u"Park", u"Solo"}},  // not in the list: the first part
    };
    for (const auto& [language, expected] : cases) {
        db.setLanguage(language);
        EXPECT_EQ(names("m/names"), expected) << language;
        EXPECT_EQ(driver->languageIndex("m/"), language == "de" ? 1 : language == "en" ? 2 : language == "fr" ? 3 : 0);
        EXPECT_EQ(driver->languageIndex("bare/"), 0);
    }
    db.setLanguage("en");
    EXPECT_EQ(names("bare/names"), (std::vector<std::u16string>{u"Kirche", u"Park", u"Solo"}));
    // A driver over directories has no language lists.
    base plainDb;
    driverTtr byFolder({{"", multi}}, true, false);
    plainDb.registerDriver(&byFolder);
    plainDb.setLanguage("en");
    EXPECT_EQ(byFolder.languageIndex(""), 0);
    plainDb.unregisterDriver(&byFolder);
}

// A source that lists nothing makes nothing known; damaged files inside an
// archive entry give the engine's errors when their relation is loaded.
TEST_F(FileSourceTest, EmptySourceAndDamagedEntries) {
    open();
    EXPECT_TRUE(driver->relationFiles().empty());
    EXPECT_EQ(db.findRelation("places"), nullptr);
    EXPECT_EQ(driver->languageIndex("x/"), 0);
    EXPECT_THAT(errorOf([&] { driver->codebook("names", "x/"); }), HasSubstr("cannot find codebook"));

    std::u16string bad = root + u"bad/";
    filedriver::makeDirectories(bad);
    std::vector<uint8_t> ttr = testing_support::fileBytes(plain + u"places.ttr");
    std::vector<uint8_t> thf = testing_support::fileBytes(plain + u"places_NAME.thf");
    // Each archive holds the relation and its codebook with one file damaged.
    struct damage {
        const char* label;
        std::u16string file;
        std::vector<uint8_t> bytes;
        const char* error;
        bool loads;  // the relation itself loads (the error comes when reading)
    };
    std::vector<uint8_t> truncated(ttr.begin(), ttr.begin() + 40);
    std::vector<uint8_t> wrongMagic = ttr;
    wrongMagic[0] ^= 0xFF;
    std::vector<uint8_t> badIndex = thf;
    for (size_t i = 8; i < badIndex.size() && i < 64; ++i)
        badIndex[i] = 0xFF;
    const damage cases[] = {
        {"truncated relation", u"places.ttr", truncated, "relationTtr2::relationTtr2", false},
        {"wrong magic", u"places.ttr", wrongMagic, "format not recognised", false},
        {"damaged index", u"places_NAME.thf", badIndex, "format not recognised", false},
        {"empty codebook", u"names.tcb", {}, "CompressCanHuff::init", true},
        {"codebook of another form", u"names.tcb", {'x', 'y', 'z', 'w', 1, 2, 3, 4, 5}, "format not recognised", true},
    };
    int n = 0;
    for (const damage& d : cases) {
        std::u16string folder = bad + zarn::toWide(std::to_string(n)) + u"/";
        filedriver::makeDirectories(folder);
        std::vector<std::u16string> packed;
        for (const std::u16string& f : files) {
            std::u16string target = folder + zarn::fileName(f);
            if (zarn::fileName(f) == d.file)
                testing_support::writeBytes(target, d.bytes);
            else
                std::filesystem::copy_file(zarn::toNarrow(f), zarn::toNarrow(target));
            packed.push_back(target);
        }
        std::u16string archivePath = bad + zarn::toWide(std::to_string(n++)) + u".mca";
        filedriver::ZarnArchive::create(archivePath, packed);
        source.entries = {{"d", archivePath + u"/", 7}, {"ok", archive, 7}};
        open();
        std::string error = errorOf([&] { rows(db, "d/places"); });
        EXPECT_THAT(error, HasSubstr(d.error)) << d.label;
        EXPECT_EQ(db.indexes().count("d/places_K"), d.loads ? 1u : 0u) << d.label;  // a refused relation keeps nothing
        EXPECT_EQ(rows(db, "ok/places").size(), 300u) << d.label;     // the other entry still reads
    }
}

// The composer as the database's file source: the core's database reads
// the relations of installed sheets, a folder and an archive, with their
// index files and codebooks; format numbers and language lists come from
// the sheets' identities.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "filedriver/FileOp.h"
#include "filedriver/ZarnArchive.h"
#include "import/ImportConvertor.h"
#include "import/ImportCore.h"
#include "import/TreeComposer.h"
#include "support/CodebookFiles.h"
#include "support/TestBytes.h"
#include "support/TestFiles.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/text.h"

using namespace tie;
using testing::HasSubstr;

namespace {

// The database is all this test uses, so the convertor is overridden to throw if it is ever
// reached.
class BareCore : public import::ImportCore {
public:
    using import::ImportCore::ImportCore;
    import::ImportConvertor& convertor() override { throw std::logic_error("no adapter"); }
};

// Builds an identity file text for a region sheet with the given data version and language list.
std::string identityXml(const char* id, const char* dataVersion, const char* languages) {
    return std::string("<map_export><atlas><purpose>region</purpose><data_version>") + dataVersion +
           "</data_version><sheet><id>" + id + "</id><caption>" + id + "</caption><dbs_languages>" + languages +
           "</dbs_languages></sheet></atlas></map_export>";
}

// The relation "streets" (NAME coded with the codebook "words", a THN index
// on K) written into a folder with our writers; the files it wrote.
std::vector<std::u16string> writeStreets(const std::u16string& folder) {
    // The folder must exist before the codebook and the relation are written into it.
    filedriver::makeDirectories(folder);
    // The code covers every character of the names below, including "|", which separates the
    // language variants of a name.
    testsupport::writeCodebook(zarn::toNarrow(folder + u"words.tcb"),
                               testsupport::codebookBytes(testsupport::completeCode({u"Road", u"Lane", u" ", u"Old", u"|", u"F", u"f", u"o", u"r", u"d"})));
    base db;
    // The writer maps the empty prefix to the folder, so the relation's files land directly in it.
    tie_engine::driverTtr writer({{"", folder}}, false, false);
    db.registerDriver(&writer);
    auto* rel = static_cast<tie_engine::relationTtr2*>(db.createRelation(
        "ttr", "streets",
        {attrInfo("ID", _uint).setUniq(), attrInfo("K", _int), attrInfo("NAME", _wstring).setCodec("words")}, nullptr));
    {
        // The insert query lives in its own block, so it is destroyed before the index is built.
        query insert(&db, scheme(opInsert, {projItem("streets", "ID"), projItem("streets", "K"), projItem("streets", "NAME")},
                                 predItem()));
        insert.exec();
        const char16_t* names[] = {u"Old Road", u"Lane", u"Road Lane|Ffordd"};
        // Writes 60 rows with K = i % 6 and NAME = names[i % 3]. For K 1, i runs 1, 7, …, 55,
        // which is 10 rows, and each has i % 3 == 1, so each is "Lane". For K 2 every name is
        // "Road Lane|Ffordd".
        for (uint32_t i = 0; i < 60; ++i)
            insert.input({atom(i, _uint), atom(int64_t(i % 6), _int), atom(names[i % 3])});
    }
    rel->createIndex("streets_K", {"K"}, {});
    // Returns the relation, index and codebook files, which the center sheet packs into its
    // archive.
    db.unregisterDriver(&writer);
    return {folder + u"streets.ttr", folder + u"streets_K.thn", folder + u"words.tcb"};
}

// Reads NAME for each row whose K equals k, in fetch order. A query that fails to run gives an
// empty list.
std::vector<std::u16string> names(base& db, const std::string& relName, int k) {
    query q(&db, scheme(opRead, {relItem(relName)}, {projItem(relName, "NAME")},
                        predItem(makeCompare(cmpEqual, _int, std::make_unique<argNode>(relName, "K"),
                                             std::make_unique<constNode>(atom(k, _int))))));
    std::vector<std::u16string> out;
    if (q.exec()) {
        while (q.fetch())
            out.push_back(q.output()[0].wtext);
    }
    return out;
}

}  // namespace

TEST(SheetDatabase, TheCoreReadsFolderAndArchiveSheetsThroughTheComposer) {
    testing_support::TempDir dir;
    const std::u16string root = dir.folder();
    // A folder sheet of data format 46 with two languages, and an archive
    // sheet of data format 7 without any.
    std::vector<std::u16string> south = writeStreets(root + u"atlas/south/");
    // The south folder sheet has data format 46 and the languages en and cy.
    testing_support::writeAll(dir.file("atlas/south/id.tm6"), identityXml("britain_ta_south", "46", "en,cy"));
    std::vector<std::u16string> center = writeStreets(root + u"work/center/");
    // The archive carries its purpose, data version and sheet id as properties instead of an
    // identity file.
    filedriver::ArchiveProperties properties = {{u"purpose", u"region"}, {u"data_version", u"7"},
                                                {u"sheet_id", u"britain_ta_center"}};
    filedriver::ZarnArchive::create(root + u"atlas/center.mca", center, {}, properties);
    testing_support::writeAll(dir.file("atlas.idc"), "<config><atlas><sheet>__IDCPATH__/atlas</sheet></atlas></config>");

    BareCore core(root + u"atlas.idc");
    import::AnAtlasSetter& composer = core.composer();
    ASSERT_EQ(composer.sheets().size(), 2u);
    // The archive sheet comes first. Its entry is the sheet id, and its sheet field is expected to
    // be 0xFFFF.
    std::vector<filedriver::SourceFile> relations = composer.filesOfKind(filedriver::SourceRelationFiles);
    ASSERT_EQ(relations.size(), 2u);
    EXPECT_EQ(relations[0].entry, "britain_ta_center");
    EXPECT_THAT(zarn::toNarrow(relations[0].path), HasSubstr("center.mca"));
    EXPECT_EQ(relations[0].sheet, 0xFFFF);
    EXPECT_EQ(composer.filesOfKind(filedriver::SourceIndexFiles).size(), 2u);
    // No file of kind 1 is listed.
    EXPECT_TRUE(composer.filesOfKind(1).empty());
    EXPECT_EQ(composer.formatNumber("britain_ta_south"), 46u);
    EXPECT_EQ(composer.formatNumber("britain_ta_center"), 7u);
    EXPECT_EQ(composer.languageList("britain_ta_south"), "en,cy");
    EXPECT_EQ(composer.folderPath("britain_ta_center"), composer.sheetsById("britain_ta_center").at(0)->path);
    EXPECT_EQ(composer.folderPath("nowhere"), u"");
    EXPECT_EQ(composer.formatNumber("nowhere"), 0u);
    // The name comes from the registry, even though no such sheet is installed.
    EXPECT_EQ(composer.sheetName(14), "britain_ta_pcd");

    base& db = core.database();
    // Each relation is registered under its sheet id followed by "/".
    for (const char* relName : {"britain_ta_south/streets", "britain_ta_center/streets"}) {
        auto* rel = static_cast<tie_engine::relationTtr2*>(db.findRelation(relName));
        ASSERT_NE(rel, nullptr) << relName;
        // The index name takes the same prefix, cut just after the "/".
        EXPECT_TRUE(rel->hasIndex(std::string(relName).substr(0, std::string(relName).find('/') + 1) + "streets_K"));
        // As traced in writeStreets, K 1 gives ten "Lane" rows and K 2 gives the two-language
        // name.
        EXPECT_EQ(names(db, relName, 1), std::vector<std::u16string>(10, u"Lane")) << relName;
        EXPECT_EQ(names(db, relName, 2).front(), u"Road Lane|Ffordd") << relName;
    }
    // The core's driver: codebooks of the format-46 sheet are shared by their
    // spec, those of the format-7 sheet are its own; the language list is the
    // folder sheet's.
    auto* driver = static_cast<tie_engine::driverTtr*>(db.findRelation("britain_ta_south/streets")->owner());
    EXPECT_TRUE(driver->readsCodebooksOnly());
    // The format-46 sheet's codebook is shared by its spec, so a different object must come back
    // for the format-7 sheet. A sheet prefix that does not exist raises an error naming that
    // prefix.
    tie_engine::ACompress* southCodec = driver->codebook("words:0", "britain_ta_south/");
    EXPECT_NE(driver->codebook("words:0", "britain_ta_center/"), southCodec);
    EXPECT_THAT(testing_support::errorOf([&] { driver->codebook("words:0", "britain_ta_north/"); }),
                HasSubstr("driverTtr::codebook cannot find codebook for _prefix='britain_ta_north/' name='words'"));
    db.setLanguage("cy");
    // cy is the second entry of "en,cy", which gives 2. The center sheet has no list, which gives
    // 0.
    EXPECT_EQ(driver->languageIndex("britain_ta_south/"), 2);
    EXPECT_EQ(driver->languageIndex("britain_ta_center/"), 0);
    EXPECT_EQ(names(db, "britain_ta_south/streets", 2).front(), u"Ffordd");
    EXPECT_EQ(names(db, "britain_ta_center/streets", 2).front(), u"Road Lane");  // no list: the first part
    db.setLanguage("");
}

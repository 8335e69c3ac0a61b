// The tree composer over a fixture atlas: a packed and an unpacked import
// sheet, a sheet of an unsupported data version, a damaged archive, a region
// sheet the registry knows and one it does not.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "filedriver/ZarnArchive.h"
#include "import/ImportConfig.h"
#include "import/ImportConvertor.h"
#include "import/ImportCore.h"
#include "import/SheetIdentity.h"
#include "import/SheetRegistry.h"
#include "import/TreeComposer.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

namespace fs = std::filesystem;

namespace {

std::u16string wide(const fs::path& p) { return zarn::toWide(p.string()); }

// The parent folders are created first because the stream would not create them. Binary mode keeps
// the text byte for byte.
void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a sheet folder: an identity file with the import purpose, plus a configuration in binary
// form when dcb is set or in XML otherwise. An ASSERT failure here returns only from this helper.
void importSheet(const fs::path& folder, const std::string& sheetId, const std::u16string& caption,
                 const std::string& configId, const std::u16string& configName, bool dcb) {
    fs::create_directories(folder);
    import::SheetIdentity identity;
    identity.id = sheetId;
    identity.caption = caption;
    identity.purpose = import::PurposeImport;
    // The folder is passed with a trailing slash.
    ASSERT_TRUE(import::writeSheetIdentity(wide(folder) + u"/", identity));
    import::ImportConfig config;
    config.setId(configId);
    config.setName(configName);
    config.setDriver("ZARNCSV_DRIVER");
    if (dcb)
        config.saveDcb(wide(folder / "tobrin_config.dcb"));
    else
        config.saveXml(wide(folder / "tobrin_config.xml"));
}

// Builds the text of a minimal identity file with the given purpose, data version and sheet id,
// which also serves as the caption. The version 202601010 and vendor 7 are fixed and are checked
// on the region sheet below.
std::string identityXml(const char* purpose, const char* dataVersion, const char* id) {
    return std::string("<map_export><atlas><purpose>") + purpose + "</purpose><version>202601010</version>"
           "<data_version>" + dataVersion + "</data_version><data_vendor_id>7</data_vendor_id>"
           "<sheet><id>" + id + "</id><caption>" + id + "</caption></sheet></atlas></map_export>";
}

// The fixture atlas and its IDC file, built once for the whole program; the
// sheet registry is process-wide, so the dynamic numbers are handed out once.
class Atlas : public ::testing::Test {
protected:
    // Builds the whole fixture tree once in a fresh mkdtemp folder. Folder sheets lie directly
    // under atlas; beta is made under work and reaches atlas only as a packed archive.
    static void SetUpTestSuite() {
        const char* base = getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the trailing XXXXXX in the
        // NUL-terminated buffer in place, so root is read from the buffer afterwards.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/composer-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        root = buf.data();
        // The log lives inside root, where TheLogShowsTheDumpAndTheDamagedArchive reads it back.
        zarn::logger().open(wide(root / "tobrin.log"));

        importSheet(root / "atlas" / "alpha", "import", u"Import", "alpha", u"Alpha Pois", false);
        importSheet(root / "work" / "beta", "beta", u"Beta", "beta", u"Beta Pois", true);
        // Only beta's identity file and binary configuration go into the archive, whose properties
        // are built from that identity file.
        std::vector<std::u16string> files = {wide(root / "work" / "beta" / "id.tm6"),
                                             wide(root / "work" / "beta" / "tobrin_config.dcb")};
        fs::create_directories(root / "atlas" / "packed");
        filedriver::ArchiveOptions options;
        options.blockSize = 4096;
        filedriver::ZarnArchive::create(wide(root / "atlas" / "packed" / "beta.mca"), files, options,
                                        import::archivePropertiesOf(files[0]));
        // These are the sheets the composer must skip or report: gamma has data version 46,
        // broken.mca is plain text, britain_ta is known to the registry, nowhere_ta is not, and
        // notxml is cut off.
        writeText(root / "atlas" / "old" / "id.tm6", identityXml("import", "46", "gamma"));
        writeText(root / "atlas" / "broken.mca", "this is not an archive at all, just text");
        writeText(root / "atlas" / "region" / "id.tm6", identityXml("region", "46", "britain_ta"));
        writeText(root / "atlas" / "unknown" / "id.tm6", identityXml("region", "46", "nowhere_ta"));
        writeText(root / "atlas" / "notxml" / "id.tm6", "<map_export><atlas>");
        // The composer replaces __IDCPATH__ with the IDC file's folder, which is why the readonly
        // item reads as root/data.
        writeText(root / "atlas.idc",
                  "<config><app><readonly><data>__IDCPATH__/data</data></readonly>"
                  "<generated><cache>/var/cache/x</cache></generated></app>"
                  "<atlas><sheet>__IDCPATH__/atlas</sheet></atlas></config>");
    }
    // The error_code overload keeps teardown from throwing if removal fails.
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static std::u16string idc() { return wide(root / "atlas.idc"); }
    static fs::path root;
};

fs::path Atlas::root;

// Keeps the sheets' order, so comparisons of these names check the order as well.
std::vector<std::string> registryNames(const std::vector<const import::Sheet*>& sheets) {
    std::vector<std::string> names;
    for (const import::Sheet* s : sheets) names.push_back(s->registryName);
    return names;
}

// Only the composer and the database are used, so the convertor is overridden to throw if anything
// reaches it.
class BareCore : public import::ImportCore {
public:
    using import::ImportCore::ImportCore;
    import::ImportConvertor& convertor() override { throw std::logic_error("no adapter"); }
};

}  // namespace

TEST_F(Atlas, DiscoversTheSupportedSheets) {
    import::TreeComposer composer(idc());
    // There are three items: the readonly data folder, the generated cache and the atlas sheet
    // folder.
    ASSERT_EQ(composer.items().size(), 3u);
    EXPECT_EQ(composer.items()[0].kind, import::TreeComposer::ItemReadonly);
    EXPECT_EQ(composer.items()[0].text, wide(root / "data"));
    EXPECT_EQ(composer.items()[1].text, u"/var/cache/x");
    EXPECT_EQ(composer.items()[2].kind, import::TreeComposer::ItemAtlasSheet);

    auto sheets = composer.sheets();
    // Only three sheets survive, in this order. The two import sheets take the registry name
    // "import_" plus their configuration id.
    EXPECT_EQ(registryNames(sheets), (std::vector<std::string>{"britain_ta", "import_alpha", "import_beta"}));

    const import::Sheet* alpha = composer.sheetsById("import_alpha").at(0);
    // Alpha is looked up by its registry name and beta by its plain sheet id; both find the sheet.
    const import::Sheet* beta = composer.sheetsById("beta").at(0);
    EXPECT_EQ(alpha->id, "import");
    EXPECT_EQ(alpha->caption, u"Alpha Pois");  // "Import" is replaced by the configuration's name
    // Imported sheets report data version 1002 and vendor 255 even though their identity files
    // carry neither.
    EXPECT_EQ(alpha->dataVersion, 1002u);
    EXPECT_EQ(alpha->vendor, 255u);
    EXPECT_EQ(alpha->path, wide(root / "atlas" / "alpha") + u"/");
    EXPECT_EQ(beta->caption, u"Beta");
    EXPECT_EQ(beta->path, wide(root / "atlas" / "packed" / "beta.mca") + u"/");
    EXPECT_EQ(beta->dataVersion, 1002u);
    // The dynamic numbers are 220 and 221, but which sheet gets which is not fixed, so they are
    // compared as a set.
    EXPECT_EQ((std::set<uint16_t>{alpha->number, beta->number}), (std::set<uint16_t>{220, 221}));
    EXPECT_EQ(import::SheetRegistry::instance().idOf("import_alpha"), alpha->number);

    // Number 10 is the registry's fixed number for britain_ta.
    const import::Sheet* region = composer.sheetByNumber(10);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->id, "britain_ta");
    EXPECT_EQ(region->purpose, import::PurposeRegion);
    EXPECT_EQ(region->version, 202601010u);
    EXPECT_EQ(region->vendor, 7u);

    // Both sheets written with PurposeImport are counted under PurposeImported.
    EXPECT_EQ(composer.sheetsByPurpose(import::PurposeImported).size(), 2u);
    EXPECT_EQ(composer.sheetsByPurpose(import::PurposeRegion).size(), 1u);
    EXPECT_TRUE(composer.sheetsById("gamma").empty());      // data version 46
    EXPECT_TRUE(composer.sheetsById("nowhere_ta").empty());  // unknown to the registry
    EXPECT_EQ(composer.dataFolder(beta->number), beta->path);
    // An unused number gives an empty folder here and a null sheet below.
    EXPECT_EQ(composer.dataFolder(219), u"");
    // The second argument picks among sheets of the same id. Beta has only index 0.
    EXPECT_EQ(composer.sheetOf("beta", 0), beta);
    EXPECT_EQ(composer.sheetOf("beta", 1), nullptr);
    EXPECT_EQ(composer.sheetByNumber(219), nullptr);
}

// The registry is process-wide, so a second composer gets the same numbers. The bound of 222 shows
// that no further dynamic number was handed out.
TEST_F(Atlas, TheRunKeepsItsSheetNumbers) {
    import::TreeComposer first(idc());
    import::TreeComposer second(idc());
    uint16_t a = first.sheetsById("import_alpha").at(0)->number;
    EXPECT_EQ(second.sheetsById("import_alpha").at(0)->number, a);
    EXPECT_LT(import::SheetRegistry::instance().idOf("import_beta"), 222);
}

TEST_F(Atlas, PurposeSelection) {
    import::TreeComposer composer(idc());
    // With an empty id list only the purpose filters. With PurposeAll only the listed id does.
    composer.selectPurposes({}, import::PurposeRegion);
    EXPECT_EQ(registryNames(composer.sheets()), (std::vector<std::string>{"britain_ta"}));

    import::TreeComposer byId(idc());
    byId.selectPurposes({"beta"}, import::PurposeAll);
    EXPECT_EQ(registryNames(byId.sheets()), (std::vector<std::string>{"import_beta"}));
}

TEST_F(Atlas, TheLogShowsTheDumpAndTheDamagedArchive) {
    import::TreeComposer composer(idc());
    composer.sheets();
    std::string log = readText(root / "tobrin.log");
    EXPECT_NE(log.find("IDC file: " + (root / "atlas.idc").string()), std::string::npos);
    // rfind takes the last dump, because every test in the suite writes to the same log.
    size_t begin = log.rfind("  COMPOSER DUMP BEGIN");
    size_t end = log.rfind("  COMPOSER DUMP END");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string dump = log.substr(begin, end - begin);
    // The padding is part of the expected dump line, so a change to the column widths breaks this
    // check.
    EXPECT_NE(dump.find("  import_alpha                     1002 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("Alpha Pois"), std::string::npos);
    EXPECT_NE(dump.find("britain_ta"), std::string::npos);
    EXPECT_EQ(dump.find("gamma"), std::string::npos);
    // The damaged archive is logged as a caught exception, and the composer still lists the other
    // sheets.
    EXPECT_NE(log.find("Exception zarn::exception& ex caught: src/import/TreeComposer"), std::string::npos);
    EXPECT_NE(log.find("broken.mca"), std::string::npos);
}

// An IDC path that is missing or empty still yields a composer, which simply answers with no
// sheets.
TEST_F(Atlas, CoreChoosesTheComposer) {
    BareCore withIdc(idc());
    EXPECT_EQ(withIdc.composer().sheets().size(), 3u);
    BareCore without(wide(root / "missing.idc"));
    EXPECT_TRUE(without.composer().sheets().empty());
    EXPECT_TRUE(without.composer().sheetsByPurpose(import::PurposeAll).empty());
    EXPECT_EQ(without.composer().sheetByNumber(10), nullptr);
    BareCore none(u"");
    EXPECT_TRUE(none.composer().sheets().empty());
}

TEST_F(Atlas, UnreadableIdcFiles) {
    // The text ends before any XML element, so the file cannot be parsed and yields neither items
    // nor sheets.
    writeText(root / "bad.idc", "this is no XML <config>");
    import::TreeComposer notXml(wide(root / "bad.idc"));
    EXPECT_TRUE(notXml.items().empty());
    EXPECT_TRUE(notXml.sheets().empty());
    import::TreeComposer missing(wide(root / "missing.idc"));
    EXPECT_TRUE(missing.sheets().empty());
    // An atlas folder that does not exist gives no sheets.
    writeText(root / "empty.idc", "<config><atlas><sheet>/nonexistent/atlas</sheet></atlas></config>");
    import::TreeComposer nowhere(wide(root / "empty.idc"));
    EXPECT_TRUE(nowhere.sheets().empty());
}

// The binary form of the import configuration, round trips between the two
// forms, legacy binary layouts and bad input.
#include <gtest/gtest.h>

#include "config_support.h"
#include "filedriver/ZarnArchive.h"
#include "import/ImportConfig.h"
#include "styles/ImportStyle.h"

using namespace config_test;
using import::ImportColumn;
using import::ImportConfig;
using namespace styles;

namespace {

// The fields 1 to 9 of a binary configuration of that version.
Bytes header(uint32_t version)
{
    // Fills in, in order: purpose text, version, lid, id, UTF-8 name, driver, open configuration,
    // coordinate recipe and a packed byte of 1.
    Bytes bytes;
    bytes.text("import").u32(version).u32(0x01020304).text("old_id").text("N\xC3\xA1zev");
    bytes.text("ZARNCSV_DRIVER").text("data.csv").text("[Null()]").u8(1);
    return bytes;
}

}  // namespace

// The version is left out of the first comparison because the binary form is always written as
// 1002, even for no_version.xml.
TEST(ImportConfigDcb, RoundTripsBetweenTheForms)
{
    for (const char* fixture : {"full.xml", "line.xml", "area.xml", "text.xml", "mark.xml", "legacy_icons.xml",
                                "no_version.xml"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        ImportConfig fromXml;
        ASSERT_TRUE(fromXml.loadXml(dir.copy(fixture)));

        // XML -> DCB -> XML
        fromXml.saveDcb(dir.wideFile("a.dcb"));
        ImportConfig fromDcb;
        ASSERT_TRUE(fromDcb.loadDcb(dir.wideFile("a.dcb")));
        expectSameConfig(fromXml, fromDcb, false);
        EXPECT_EQ(fromDcb.version(), 1002);
        fromDcb.saveXml(dir.wideFile("b.xml"));
        ImportConfig again;
        ASSERT_TRUE(again.loadXml(dir.wideFile("b.xml")));
        expectSameConfig(fromDcb, again);

        // DCB -> XML -> DCB gives the same bytes.
        again.saveDcb(dir.wideFile("c.dcb"));
        // Equal bytes show that the binary writer depends only on the loaded content.
        EXPECT_EQ(readAll(dir.file("c.dcb")), readAll(dir.file("a.dcb")));
    }
}

TEST(ImportConfigDcb, Layout)
{
    TempDir dir;
    ImportConfig config;
    // Purpose 2 is written as the text "region" and MeaningMark as "mark".
    config.setPurpose(2);
    config.setLid(0xAABBCCDD);
    config.setId("id");
    config.setName(u"n\u00E9");
    config.setDriver("drv");
    config.setOpenConfig(u"open");
    config.setCoordinateRecipe("[Null()]");
    config.setPacked(false);
    config.setMeaning(MeaningMark);
    config.setOpacity(0x7F);
    config.styles().addStyle(MeaningMark, u"");
    config.styles().addStyle(MeaningMark, u"m");
    config.columns().push_back({u"c", u"C", 0xC1, -2});
    config.saveDcb(dir.wideFile("x.dcb"));

    // After the opacity byte come two 0xFFFFFFFF words and the style count 2. Each style is
    // written as value, min, max and a properties text; both added styles carry the defaults 0,
    // 200000 and "100|50|50". The column's -2 is stored as the 16-bit 0xFFFE.
    std::string expected = Bytes()
                               .text("region").u32(1002).u32(0xAABBCCDD).text("id").text("n\xC3\xA9")
                               .text("drv").text("open").text("[Null()]").u8(0).text("mark").u8(0x7F)
                               .u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(2)
                               .text("").u32(0).u32(200000).text("100|50|50")
                               .text("m").u32(0).u32(200000).text("100|50|50")
                               .u16(1).text("c").text("C").u8(0xC1).u16(0xFFFE)
                               .str();
    EXPECT_EQ(readAll(dir.file("x.dcb")), expected);

    ImportConfig back;
    ASSERT_TRUE(back.loadDcb(dir.wideFile("x.dcb")));
    expectSameConfig(config, back);
}

TEST(ImportConfigDcb, Version1001HasNoOpacity)
{
    TempDir dir;
    Bytes bytes = header(1001);
    // A 1001 file goes straight from the packed byte to the meaning text with no opacity byte, and
    // the loader then reports opacity 255. One default style follows, with min 5 and max 600.
    bytes.text("line").u16(1).text("").u32(5).u32(600).text("2|1|50|bevel|flat|FF0000|000000|808080|dash");
    // There are two columns, each written as name, caption, flags byte and a 16-bit value. Flags
    // 0x80 load as 0xA0, while 0x40 is kept.
    bytes.u16(2).text("a").text("A").u8(0x80).u16(3).text("b").text("B").u8(0x40).u16(4);
    writeAll(dir.file("old.dcb"), bytes.str());
    ImportConfig config;
    ASSERT_TRUE(config.loadDcb(dir.wideFile("old.dcb")));
    EXPECT_EQ(config.version(), 1001);
    EXPECT_EQ(config.lid(), 0x01020304u);
    EXPECT_EQ(config.id(), "old_id");
    EXPECT_EQ(config.name(), u"N\u00E1zev");
    EXPECT_TRUE(config.packed());
    EXPECT_EQ(config.meaning(), MeaningLine);
    EXPECT_EQ(config.opacity(), 255);
    EXPECT_EQ(config.styles().defaultStyle()->propsText(DrawerLine), u"2|1|50|bevel|flat|FF0000|000000|808080|dash");
    EXPECT_EQ(config.styles().defaultStyle()->minScale(DrawerLine), 5);
    const std::vector<ImportColumn> columns = {{u"a", u"A", 0xA0, 3}, {u"b", u"B", 0x40, 4}};
    EXPECT_EQ(config.columns(), columns);
}

TEST(ImportConfigDcb, Version1000LegacyIcons)
{
    TempDir dir;
    Bytes bytes = header(1000);
    // Version 1000 keeps a default icon as original path, copied picture, min and max. Max
    // 0x7FFFFFFF loads as scaleNoLimit.
    bytes.text("/src/default.png").text("default_0.png").u32(10).u32(0x7FFFFFFF);
    bytes.u16(2);
    // Each further icon is written as original, copied picture, value, min and max. Each becomes a
    // style whose model index follows its position.
    bytes.text("/src/pub.png").text("pub_1.png").text("pub").u32(0).u32(500);
    bytes.text("/src/bar.png").text("/abs/bar_2.png").text("bar").u32(1).u32(2);
    bytes.u16(1).text("Name").text("Name").u8(0x80).u16(0);
    writeAll(dir.file("legacy.dcb"), bytes.str());

    ImportConfig config;
    ASSERT_TRUE(config.loadDcb(dir.wideFile("legacy.dcb")));
    EXPECT_EQ(config.version(), 1000);
    EXPECT_EQ(config.meaning(), MeaningIcon);
    EXPECT_EQ(config.opacity(), 255);
    ASSERT_EQ(config.styles().count(), 3u);
    struct Case {
        const char16_t* value;
        uint16_t index;
        const char16_t* original;
        std::u16string pixmap;
        int32_t min;
        int32_t max;
    };
    // Only the default icon's copied picture is placed in the folder.
    const Case cases[] = {
        {u"", 0, u"/src/default.png", dir.folder() + u"default_0.png", 10, scaleNoLimit},
        {u"pub", 1, u"/src/pub.png", u"pub_1.png", 0, 500},
        {u"bar", 2, u"/src/bar.png", u"/abs/bar_2.png", 1, 2},
    };
    for (const Case& c : cases) {
        const ImportStyle* style = config.styles().findStyle(c.value);
        EXPECT_EQ(style->meaning(), MeaningIcon);
        EXPECT_EQ(style->modelIndex(), c.index);
        EXPECT_EQ(style->getProperty(DrawerStyle, PropOriginalPixmap), c.original);
        EXPECT_EQ(style->getProperty(DrawerIcon, PropPixmap), c.pixmap);
        // The icon and text drawers share the same scale range.
        for (int32_t drawer : {DrawerIcon, DrawerText}) {
            EXPECT_EQ(style->minScale(drawer), c.min);
            EXPECT_EQ(style->maxScale(drawer), c.max);
        }
    }
    ASSERT_EQ(config.columns().size(), 1u);
    // As in version 1001, flags 0x80 come back as 0xA0.
    EXPECT_EQ(config.columns()[0].flags, 0xA0);
}

TEST(ImportConfigDcb, LoadsFromAnArchive)
{
    TempDir dir;
    ImportConfig config;
    ASSERT_TRUE(config.loadXml(dir.copy("text.xml")));
    config.saveDcb(dir.wideFile("tobrin_config.dcb"));
    filedriver::ZarnArchive::create(dir.wideFile("sheet.mca"), {dir.wideFile("tobrin_config.dcb")});
    ImportConfig packed;
    // An archive is addressed like a folder, with the entry name after the .mca path.
    ASSERT_TRUE(packed.loadDcb(dir.wideFile("sheet.mca/tobrin_config.dcb")));
    expectSameConfig(config, packed);
}

TEST(ImportConfigFailures, MissingMalformedAndIncompleteFiles)
{
    TempDir dir;
    CapturedLog log(dir);
    ImportConfig config;
    EXPECT_FALSE(config.loadXml(dir.wideFile("missing.xml")));
    EXPECT_FALSE(config.loadDcb(dir.wideFile("missing.dcb")));
    EXPECT_FALSE(config.loadXml(u""));
    EXPECT_FALSE(config.loadXml(dir.copy("malformed.xml")));
    EXPECT_FALSE(config.loadXml(dir.copy("no_import.xml")));
    EXPECT_FALSE(config.loadXml(dir.copy("legacy_no_default.xml")));
    std::string text = log.text();
    // Each failure leaves its own message, with the file name where there is one. The malformed
    // XML reports its line and column.
    const std::string expected[] = {
        "XPathNode: can not access source file: " + dir.file("missing.xml"),
        "The configuration '" + dir.file("missing.dcb") + "' does not exist.",
        "XPathNode: source file is unnamed (name is empty)",
        "[line 5, column 14 in '" + dir.file("malformed.xml") + "']",
        "The configuration '" + dir.file("no_import.xml") + "' has no /settings/import element.",
        "The configuration '" + dir.file("legacy_no_default.xml") +
            "' of version 1000 has no icon_default element.",
    };
    for (const std::string& line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    // A file that could not be read is not also reported as lacking its element.
    EXPECT_EQ(text.find("The configuration '" + dir.file("missing.xml")), std::string::npos) << text;

    // A loader that failed leaves no styles or columns of an earlier load.
    ASSERT_TRUE(config.loadXml(dir.copy("full.xml")));
    EXPECT_FALSE(config.loadXml(dir.copy("no_import.xml")));
    EXPECT_TRUE(config.columns().empty());
    // The loader that failed still keeps one style, while no columns remain.
    EXPECT_EQ(config.styles().count(), 1u);
}

// Covers the current layout and the 1000 and 1001 layouts. Each is first shown to load whole, then
// cut.
TEST(ImportConfigFailures, EveryTruncationOfABinaryFileIsRefused)
{
    TempDir dir;
    ImportConfig full;
    ASSERT_TRUE(full.loadXml(dir.copy("full.xml")));
    full.saveDcb(dir.wideFile("full.dcb"));
    std::string bytes = readAll(dir.file("full.dcb"));

    Bytes legacy = header(1000);
    legacy.text("o").text("c").u32(1).u32(2).u16(1).text("o").text("c").text("v").u32(1).u32(2).u16(0);
    Bytes old = header(1001);
    old.text("mark").u16(1).text("").u32(0).u32(1).text("1|2|3").u16(0);

    for (const std::string& whole : {bytes, legacy.str(), old.str()}) {
        writeAll(dir.file("whole.dcb"), whole);
        ImportConfig config;
        ASSERT_TRUE(config.loadDcb(dir.wideFile("whole.dcb")));
        CapturedLog log(dir);
        // Every proper prefix, starting from the empty file, must be refused. Each cut is logged
        // as a caught exception with "unexpected end of file".
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            writeAll(dir.file("cut.dcb"), whole.substr(0, cut));
            EXPECT_FALSE(config.loadDcb(dir.wideFile("cut.dcb"))) << cut;
        }
        std::string text = log.text();
        EXPECT_NE(text.find("Exception zarn::exception& ex caught: src/import/ImportConfig("),
                  std::string::npos);
        EXPECT_NE(text.find("unexpected end of file"), std::string::npos);
    }
}

TEST(ImportConfigFailures, UnknownNamesGiveDefaults)
{
    TempDir dir;
    Bytes bytes;
    // An unknown purpose and an unknown meaning load as 0 instead of failing. The meaning is also
    // logged by name.
    bytes.text("nonsense").u32(1002).u32(0).text("").text("").text("").text("").text("").u8(0);
    bytes.text("blob").u8(1).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(1).text("").u16(0);
    writeAll(dir.file("names.dcb"), bytes.str());
    CapturedLog log(dir);
    ImportConfig config;
    ASSERT_TRUE(config.loadDcb(dir.wideFile("names.dcb")));
    EXPECT_EQ(config.purpose(), 0);
    EXPECT_EQ(config.meaning(), 0);
    EXPECT_EQ(config.styles().defaultStyle()->meaning(), 0);
    EXPECT_NE(log.text().find("'blob' in 'data_meaning' tuple"), std::string::npos) << log.text();
}

// Loading and saving the XML form of the import configuration.
#include <gtest/gtest.h>

#include "config_support.h"
#include "filedriver/ZarnArchive.h"
#include "import/ImportConfig.h"
#include "styles/ImportStyle.h"
#include "zarn/XPathNode.h"

using namespace config_test;
using import::ImportColumn;
using import::ImportConfig;
using namespace styles;

// Sets a non-default purpose, packing, one column and an extra style, then checks that reset()
// restores every default: purpose 32, version 1002, packed, opacity 255 and empty texts.
TEST(ImportConfigReset, ResetValues)
{
    ImportConfig config;
    config.setPurpose(2);
    config.setPacked(false);
    // The column fields are given in the order name, display name, flags and original column; the
    // Last column in LoadsEveryElement shows -1 as the original column.
    config.columns().push_back({u"a", u"a", 0x80, 1});
    config.styles().addStyle(MeaningIcon, u"x");
    config.reset();
    EXPECT_EQ(config.purpose(), 32);
    EXPECT_EQ(config.version(), 1002);
    EXPECT_EQ(config.lid(), 0u);
    EXPECT_EQ(config.id(), "");
    EXPECT_EQ(config.name(), u"");
    EXPECT_EQ(config.driver(), "");
    EXPECT_EQ(config.openConfig(), u"");
    EXPECT_EQ(config.coordinateRecipe(), "");
    EXPECT_TRUE(config.packed());
    EXPECT_EQ(config.meaning(), 0);
    EXPECT_EQ(config.opacity(), 255);
    // After reset exactly one style remains, so reset does not empty the style list but drops the
    // added icon style.
    EXPECT_EQ(config.styles().count(), 1u);
    EXPECT_TRUE(config.columns().empty());
}

// Loads the full.xml fixture from a temporary copy and checks that each element of the file lands
// in its getter, including non-ASCII names read as UTF-16.
TEST(ImportConfigXml, LoadsEveryElement)
{
    TempDir dir;
    std::u16string path = dir.copy("full.xml");
    ImportConfig config;
    ASSERT_TRUE(config.loadXml(path));
    EXPECT_EQ(config.purpose(), 32);
    EXPECT_EQ(config.version(), 1002);
    EXPECT_EQ(config.lid(), 31u);
    EXPECT_EQ(config.id(), "pubs_cz");
    EXPECT_EQ(config.name(), u"Hospody v Brn\u011B");
    EXPECT_EQ(config.driver(), "ZARNCSV_DRIVER");
    EXPECT_EQ(config.openConfig(), u"pubs.csv;delimiter=;");
    EXPECT_EQ(config.coordinateRecipe(), "[Format( 3 )]");
    EXPECT_TRUE(config.packed());
    EXPECT_EQ(config.meaning(), 1);
    EXPECT_EQ(config.opacity(), 128);

    // The low bits of flags carry the role and the bits from 0x20 up carry display options. PSC's
    // 0x41 is role 1 plus 0x40, which WrittenForm shows as a table note. XY's 6 is the x role 2
    // and the y role 4 combined.
    const std::vector<ImportColumn> expected = {
        {u"Name", u"N\u00E1zev", 0xA0, 0},
        {u"PSC", u"PSC", 0x41, 1},
        {u"Lon", u"Lon", 0x82, 2},
        {u"Lat", u"Lat", 0x84, 3},
        {u"Country", u"Country", 0x43, 4},
        {u"City", u"City", 5, 5},
        {u"Street", u"Street", 6, 6},
        {u"No", u"No", 7, 7},
        {u"Kind", u"Kind", 8, 8},
        {u"Photo", u"Photo", 9, 9},
        {u"XY", u"XY", 6, 10},
        {u"Last", u"Last", 0, -1},
    };
    EXPECT_EQ(config.columns(), expected);

    const StyleList& list = config.styles();
    ASSERT_EQ(list.count(), 3u);
    // The default style is the first in the list: its model index is 0 and it has an empty value.
    const ImportStyle* fallback = list.defaultStyle();
    EXPECT_EQ(fallback->meaning(), MeaningIcon);
    // The original picture path is kept exactly as in the file, while the copied icon picture is
    // resolved against the folder the configuration was loaded from.
    EXPECT_EQ(fallback->getProperty(DrawerStyle, PropOriginalPixmap), u"C:\\data\\icons\\default.png");
    EXPECT_EQ(fallback->getProperty(DrawerIcon, PropPixmap), dir.folder() + u"default_0.png");
    EXPECT_EQ(fallback->minScale(DrawerText), 10);
    EXPECT_EQ(fallback->maxScale(DrawerText), 50000);

    const ImportStyle* pub = list.findStyle(u"pub");
    EXPECT_EQ(pub->modelIndex(), 1);
    EXPECT_EQ(pub->distinctName(), u"pub");
    EXPECT_EQ(pub->minScale(DrawerIcon), 100);
    // scaleNoLimit as a maximum stands for no upper scale limit.
    EXPECT_EQ(pub->maxScale(DrawerIcon), scaleNoLimit);
    // propsText joins a drawer's properties with '|'. For an icon the last field is the picture,
    // here already prefixed with the loaded file's folder.
    EXPECT_EQ(pub->propsText(DrawerIcon), u"40|20|60|" + dir.folder() + u"pub_1.png");
    EXPECT_EQ(pub->propsText(DrawerText), u"Quill|Bold|14|9|0|1|FFF0D0|202020|000080|yes|no|left|top|box|40|2|-2");

    // Styles are looked up by their distinct value, which may hold non-ASCII characters.
    const ImportStyle* wine = list.findStyle(u"vin\u00E1rna");
    EXPECT_EQ(wine->modelIndex(), 2);
    EXPECT_EQ(wine->maxScale(DrawerIcon), scaleNoLimit);
    EXPECT_EQ(wine->getProperty(DrawerText, PropFontFace), u"Morrows");
}

// One fixture for each style meaning. Each holds a default style and one named style at model
// index 1, and the test checks the joined properties and scale range of the drawer that goes with
// that meaning.
TEST(ImportConfigXml, EveryStyleKind)
{
    struct Case {
        const char* fixture;
        int32_t meaning;
        int32_t drawer;
        const char16_t* name;
        std::u16string defaultProps;
        std::u16string namedProps;
        int32_t defaultMin;
        int32_t defaultMax;
    };
    const Case cases[] = {
        {"line.xml", MeaningLine, DrawerLine, u"motorway", u"1|1|50|round|round|FFFFFF|000000|808080|solid",
         u"5|3|70|miter|flat|0000FF|000000|808080|solid", 0, 100000},
        {"area.xml", MeaningArea, DrawerArea, u"lake", u"00FF00|006400|808080|cross",
         u"0000FF|000080|808080|solid", 5000, 60000},
        {"text.xml", MeaningText, DrawerText, u"Quill;10",
         u"Tahoma|Regular|12|10|0|0|FFFFFF|000000|000000|no|no|center|middle|none|50|0|0",
         u"Quill|Bold|10|8|0|0|FFFFFF|000000|FF0000|yes|no|left|top|none|50|1|1", 0, 30000},
        {"mark.xml", MeaningMark, DrawerMark, u"photo", u"100|50|50", u"120|60|40", 10, 20000},
    };
    // A fresh temporary folder and configuration for each case, so nothing loaded by one fixture
    // leaks into the next.
    for (const Case& c : cases) {
        TempDir dir;
        ImportConfig config;
        // The fixture name is streamed into the failure message so a failing case can be
        // identified.
        ASSERT_TRUE(config.loadXml(dir.copy(c.fixture))) << c.fixture;
        EXPECT_EQ(config.meaning(), c.meaning);
        ASSERT_EQ(config.styles().count(), 2u);
        const ImportStyle* first = config.styles().defaultStyle();
        EXPECT_EQ(first->meaning(), c.meaning);
        EXPECT_EQ(first->propsText(c.drawer), c.defaultProps);
        EXPECT_EQ(first->minScale(c.drawer), c.defaultMin);
        EXPECT_EQ(first->maxScale(c.drawer), c.defaultMax);
        const ImportStyle* named = config.styles().findStyle(c.name);
        EXPECT_EQ(named->modelIndex(), 1);
        EXPECT_EQ(named->propsText(c.drawer), c.namedProps);
        // In every fixture the named style has no upper scale limit.
        EXPECT_EQ(named->maxScale(c.drawer), scaleNoLimit);
    }
}

// A missing version and an unknown purpose value ('harbour') both read as 0 instead of the reset
// defaults, while elements that are present, such as lid, still load. The unknown value is
// reported in the captured log as a warning naming the value and its tuple.
TEST(ImportConfigXml, MissingElementsAndLooseValues)
{
    TempDir dir;
    CapturedLog log(dir);
    ImportConfig config;
    ASSERT_TRUE(config.loadXml(dir.copy("no_version.xml")));
    EXPECT_EQ(config.version(), 0);
    EXPECT_EQ(config.purpose(), 0);
    EXPECT_EQ(config.lid(), 31u);
    EXPECT_FALSE(config.packed());  // only exactly "yes" packs
    EXPECT_EQ(config.meaning(), 0);
    EXPECT_EQ(config.opacity(), 255);
    ASSERT_EQ(config.columns().size(), 2u);
    EXPECT_EQ(config.columns()[0].flags, 0xA0);  // older files: visible means text on the map
    // In an older file a column that is not visible keeps only 0x40.
    EXPECT_EQ(config.columns()[1].flags, 0x40);
    EXPECT_EQ(config.styles().count(), 1u);
    std::string text = log.text();
    // Warnings are marked with WRN in the log text.
    EXPECT_NE(text.find("WRN"), std::string::npos);
    EXPECT_NE(text.find("'harbour' in 'purpose' tuple"), std::string::npos) << text;

    // Without the packed element the configuration is packed.
    writeAll(dir.file("bare.xml"), "<settings><import><version>1002</version></import></settings>");
    // The same object is loaded again: packed was false after the previous file and becomes true
    // here, so an absent packed element does not keep the earlier value.
    ASSERT_TRUE(config.loadXml(dir.wideFile("bare.xml")));
    EXPECT_TRUE(config.packed());
    // Only an exact, case-sensitive "yes" packs. Other spellings, numbers and leading blanks all
    // give an unpacked configuration.
    for (const char* packed : {"true", "YES", "1", " yes"}) {
        writeAll(dir.file("p.xml"), std::string("<settings><import><packed>") + packed +
                                        "</packed></import></settings>");
        ASSERT_TRUE(config.loadXml(dir.wideFile("p.xml")));
        EXPECT_FALSE(config.packed()) << packed;
    }
}

// A version 1000 file in the older icon layout is read into three icon styles. Saving it writes
// the current layout with model elements and version 1002.
TEST(ImportConfigXml, LegacyIconLayout)
{
    TempDir dir;
    ImportConfig config;
    ASSERT_TRUE(config.loadXml(dir.copy("legacy_icons.xml")));
    EXPECT_EQ(config.version(), 1000);
    EXPECT_EQ(config.lid(), 7u);
    EXPECT_FALSE(config.packed());
    EXPECT_EQ(config.meaning(), MeaningIcon);
    EXPECT_EQ(config.opacity(), 255);
    ASSERT_EQ(config.styles().count(), 3u);

    struct Case {
        const char16_t* value;
        uint16_t index;
        const char16_t* original;
        const char16_t* copied;
        int32_t min;
        int32_t max;
    };
    // The empty value is the default style at index 0. Each copied picture is named after its
    // value and model index and lies in the loaded file's folder.
    const Case cases[] = {
        {u"", 0, u"/src/default.png", u"default_0.png", 100, scaleNoLimit},
        {u"pub", 1, u"/src/pub.png", u"pub_1.png", 0, 5000},
        {u"bar", 2, u"/src/bar.png", u"bar_2.png", 20, 30},
    };
    for (const Case& c : cases) {
        const ImportStyle* style = config.styles().findStyle(c.value);
        EXPECT_EQ(style->modelIndex(), c.index);
        EXPECT_EQ(style->meaning(), MeaningIcon);
        EXPECT_EQ(style->getProperty(DrawerStyle, PropOriginalPixmap), c.original);
        EXPECT_EQ(style->getProperty(DrawerIcon, PropPixmap), dir.folder() + c.copied);
        // In this layout the icon and text drawers of a style share one scale range.
        for (int32_t drawer : {DrawerIcon, DrawerText}) {
            EXPECT_EQ(style->minScale(drawer), c.min);
            EXPECT_EQ(style->maxScale(drawer), c.max);
        }
        // Each legacy style gets the same text effect and fill colour.
        EXPECT_EQ(style->getProperty(DrawerText, PropTextEffect), u"620756992");
        EXPECT_EQ(style->getProperty(DrawerText, PropColourFill), u"FFF0D0");
    }
    ASSERT_EQ(config.columns().size(), 1u);
    EXPECT_EQ(config.columns()[0].flags, 0xA0);

    // Saved again it is a current configuration with models.
    config.saveXml(dir.wideFile("saved.xml"));
    zarn::XPathNode saved(dir.wideFile("saved.xml"), zarn::XPathNode::FromFile);
    EXPECT_EQ(zarn::childText(saved, u"/settings/import/version"), u"1002");
    EXPECT_EQ(zarn::childText(saved, u"/settings/import/meaning"), u"icon");
    EXPECT_EQ(zarn::childText(saved, u"/settings/import/opacity"), u"255");
    // Three model elements and no icon_default element show that the older layout is not written
    // back.
    EXPECT_EQ(saved.select(u"/settings/import/model").size(), 3u);
    EXPECT_TRUE(saved.select(u"/settings/import/icon_default").empty());
    ImportConfig again;
    ASSERT_TRUE(again.loadXml(dir.wideFile("saved.xml")));
    // Reloading the saved file must give back the configuration that was saved.
    expectSameConfig(config, again, false);
}

// Saves the loaded full.xml and searches the text for fixed pieces. Each piece is found anywhere
// in the file, so the order between pieces is not checked, only the order inside each piece.
TEST(ImportConfigXml, WrittenForm)
{
    TempDir dir;
    ImportConfig config;
    ASSERT_TRUE(config.loadXml(dir.copy("full.xml")));
    config.saveXml(dir.wideFile("out.xml"));
    std::string text = readAll(dir.file("out.xml"));
    ASSERT_GT(text.size(), 3u);
    // The file starts with the UTF-8 byte order mark.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const char* const pieces[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n  <import>\n"
        "    <purpose>import</purpose>\n    <version>1002</version>\n    <lid>31</lid>\n"
        "    <id>pubs_cz</id>\n    <name>Hospody v Brn\xC4\x9B</name>\n"
        "    <driver>ZARNCSV_DRIVER</driver>\n    <open_config>pubs.csv;delimiter=;</open_config>\n"
        "    <coordinate_recipe>[Format( 3 )]</coordinate_recipe>\n    <packed>yes</packed>\n"
        "    <meaning>icon</meaning>\n    <opacity>128</opacity>\n    <model index=\"0\">\n",
        // icon pictures lose their folder again
        "<props>40|20|60|pub_1.png</props>",
        "<column>\n      <name>Name</name>\n      <display_name>N\xC3\xA1zev</display_name>\n"
        "      <text_on_map>yes</text_on_map>\n      <table_note>no</table_note>\n"
        "      <table_name>yes</table_name>\n      <original_column>0</original_column>\n    </column>",
        "<name>PSC</name>\n      <display_name>PSC</display_name>\n      <meaning>pcd</meaning>\n"
        "      <text_on_map>no</text_on_map>\n      <table_note>yes</table_note>",
        // "x" and "y" combined are the code of "street"
        "<name>XY</name>\n      <display_name>XY</display_name>\n      <meaning>street</meaning>",
        "<original_column>-1</original_column>",
    };
    // On failure the whole written text is printed after the missing piece.
    for (const char* piece : pieces)
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n---\n" << text;

    // An existing file is replaced, not appended to.
    config.saveXml(dir.wideFile("out.xml"));
    // Saving over the same file gives identical bytes, so the file is truncated and not appended
    // to.
    EXPECT_EQ(readAll(dir.file("out.xml")), text);

    // Empty texts still give their element.
    ImportConfig empty;
    // A default configuration is saved to show how empty values are written: as self-closing
    // elements, down to an empty default model.
    empty.saveXml(dir.wideFile("empty.xml"));
    std::string emptyText = readAll(dir.file("empty.xml"));
    EXPECT_NE(emptyText.find("<id/>"), std::string::npos) << emptyText;
    EXPECT_NE(emptyText.find("<meaning/>"), std::string::npos) << emptyText;  // meaning 0 has no name
    EXPECT_NE(emptyText.find("<model index=\"0\"/>"), std::string::npos) << emptyText;
}

// A path formed as archive path, '/', member name loads the member from inside the archive.
TEST(ImportConfigXml, LoadsFromAnArchive)
{
    TempDir dir;
    std::u16string path = dir.copy("line.xml");
    ImportConfig plain;
    ASSERT_TRUE(plain.loadXml(path));
    std::u16string archive = dir.wideFile("sheet.mca");
    // The archive holds the single fixture file, so the member name is its bare file name.
    filedriver::ZarnArchive::create(archive, {path});
    ImportConfig packed;
    ASSERT_TRUE(packed.loadXml(archive + u"/line.xml"));
    // Icon pictures aside (there are none here) the two are the same.
    expectSameConfig(plain, packed);
}

// Style classes: creation, properties, descriptions, scales, XML and
// compiled forms.
#include <gtest/gtest.h>

#include <typeinfo>

#include "filedriver/FileDriver.h"
#include "style_support.h"
#include "styles/BinaryFields.h"
#include "styles/ImportStyleIcon.h"
#include "styles/ImportStyleSingle.h"
#include "styles/ImportStyleText.h"
#include "zarn/XPathNode.h"
#include "zarn/exception.h"

using namespace styles;
using style_test::TempDir;

namespace {

std::unique_ptr<ImportStyle> make(int32_t meaning, std::u16string_view name = u"", uint16_t index = 0)
{
    // Lets each test name only the meaning. Name and model index default to empty and 0.
    return createImportStyle(meaning, name, index);
}

// The style written into a <model> element, as text.
std::string modelXml(const ImportStyle& style)
{
    // A new document whose root is a model element; writeXml fills that element, and only the
    // element is serialized. This is why every expected string starts at "<model".
    zarn::XPathNode document(u"model", zarn::XPathNode::NewDocument);
    zarn::XPathNode model = document.first(u"model");
    style.writeXml(model);
    return model.serialize();
}

std::unique_ptr<ImportStyle> readModel(int32_t meaning, const std::string& xml)
{
    // The style is made fresh with an empty name and index 0, so whatever differs after reading
    // came from the XML. readXml is given the model element, not the document.
    auto style = make(meaning);
    style->readXml(zarn::XPathNode::parseUtf8(xml).first(u"model"));
    return style;
}

}  // namespace

TEST(ImportStyleCreate, ClassByMeaning)
{
    struct Case {
        int32_t meaning;
        const std::type_info& type;
        int32_t resultMeaning;
    };
    // Meanings 1, 2, 4, 16 and 32 each get their own class. MeaningLink and the unknown 77 fall
    // back to plain ImportStyle with meaning 0, yet every style keeps the given name and model
    // index.
    const Case cases[] = {
        {MeaningNone, typeid(ImportStyle), 0},       {MeaningIcon, typeid(ImportStyleIcon), 1},
        {MeaningLine, typeid(ImportStyleLine), 2},   {MeaningArea, typeid(ImportStyleArea), 4},
        {MeaningLink, typeid(ImportStyle), 0},       {MeaningText, typeid(ImportStyleText), 16},
        {MeaningMark, typeid(ImportStyleMark), 32},  {77, typeid(ImportStyle), 0},
    };
    for (const Case& c : cases) {
        auto style = make(c.meaning, u"name", 4);
        EXPECT_EQ(typeid(*style), c.type) << c.meaning;
        EXPECT_EQ(style->meaning(), c.resultMeaning);
        EXPECT_EQ(style->distinctName(), u"name");
        EXPECT_EQ(style->modelIndex(), 4);
    }
    auto line = make(MeaningLine, u"a", 3);
    line->setProperty(DrawerLine, PropLineWidthInit, u"9");
    // A clone made without a new index equals its source. Giving index 7 keeps the props but makes
    // equals false, so equals also compares the model index.
    auto same = cloneImportStyle(*line);
    EXPECT_TRUE(same->equals(*line));
    auto renumbered = cloneImportStyle(*line, 7);
    EXPECT_EQ(renumbered->modelIndex(), 7);
    EXPECT_EQ(renumbered->propsText(DrawerLine), line->propsText(DrawerLine));
    EXPECT_FALSE(renumbered->equals(*line));
    EXPECT_EQ(noKindStyle().meaning(), 0);
}

TEST(ImportStyleDescribe, DescriptionTexts)
{
    auto text = make(MeaningText);
    text->setProperty(DrawerText, PropTextLabel, u"Main Street");
    auto icon = make(MeaningIcon, u"pub", 2);
    icon->setProperty(DrawerStyle, PropOriginalPixmap, u"/data/pub.png");
    struct Case {
        std::unique_ptr<ImportStyle> style;
        std::u16string text;
    };
    Case cases[] = {
        {make(MeaningMark),
         u"{DataMeaning:32} {DefaultStyle} {MarkScaleInit:100} {MarkScaleMin:50} {MarkShrink:50} "},
        {make(MeaningLine, u"river", 3),
         u"{DataMeaning:2} {DistinctStyle:river} {Model:3} {LineWidthInit:1} {LineWidthMin:1} "
         u"{LineShrink:50} {LineJoin:round} {LineEnd:round} {LineColourFill:FFFFFF} "
         u"{LineColourFrame:000000} {LineColourStyle:808080} {LinePattern:solid} "},
        {make(MeaningArea),
         u"{DataMeaning:4} {DefaultStyle} {AreaColourFill:FFFFFF} {AreaColourFrame:000000} "
         u"{AreaColourStyle:808080} {AreaPattern:solid} "},
        {std::move(text),
         u"{DataMeaning:16} {DefaultStyle} {TextLabel:Main Street} {TextHeightInit:12} {TextHeightMin:10} "
         u"{TextColourFill:FFFFFF} {TextColourFrame:000000} {TextColourText:000000} {TextShrink:50} "
         u"{TextDifferenceX:0} {TextDifferenceY:0} {TextEffect:436207616} {TextFontFace:Tahoma} "
         u"{TextFontStyle:Regular} "},
        {std::move(icon),
         u"{DataMeaning:1} {DistinctStyle:pub} {Model:2} {OriginalPixmap:/data/pub.png} "
         u"{IconScaleInit:34} {IconScaleMin:17} {IconShrink:50} {IconPixmap:select_image} "
         u"{TextHeightInit:12} {TextHeightMin:10} {TextColourFill:FFFFFF} {TextColourFrame:000000} "
         u"{TextColourText:000000} {TextShrink:50} {TextDifferenceX:0} {TextDifferenceY:0} "
         u"{TextEffect:436207616} {TextFontFace:Tahoma} {TextFontStyle:Regular} "},
        {make(MeaningNone, u"x", 1), u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.style->describe(), c.text);
}

TEST(ImportStyleProperties, DrawerAddressing)
{
    auto line = make(MeaningLine, u"road", 1);
    // Single-drawer styles set in their drawer whatever the drawer argument...
    EXPECT_TRUE(line->setProperty(DrawerArea, PropLineWidthInit, u"4"));
    EXPECT_TRUE(line->setProperty(DrawerStyle, PropColourFill, u"FF0000"));
    // ...but answer only for their own drawer.
    EXPECT_EQ(line->getProperty(DrawerLine, PropLineWidthInit), u"4");
    // Reading does check the drawer: the same property asked through DrawerArea comes back empty.
    EXPECT_EQ(line->getProperty(DrawerArea, PropLineWidthInit), u"");
    EXPECT_EQ(line->getProperty(DrawerLine, PropColourFill), u"FF0000");
    // The distinct name is read only through DrawerStyle, although, as below, any drawer argument
    // can set it.
    EXPECT_EQ(line->getProperty(DrawerStyle, PropDistinctName), u"road");
    EXPECT_EQ(line->getProperty(DrawerLine, PropDistinctName), u"");
    // A property the line drawer lacks is refused. setPropsText insists on the style's own drawer,
    // although setProperty does not.
    EXPECT_FALSE(line->setProperty(DrawerLine, PropOriginalPixmap, u"x"));
    EXPECT_FALSE(line->setPropsText(DrawerArea, u"000000|000000|000000|solid"));
    // Nine fields joined by |, in the order describe lists the line values: width init and min,
    // shrink, join, end, three colours and pattern.
    EXPECT_TRUE(line->setPropsText(DrawerLine, u"2|1|50|round|square|FFFFFF|000000|808080|solid"));
    EXPECT_EQ(line->propsText(DrawerArea), u"");
    EXPECT_TRUE(line->setProperty(DrawerText, PropDistinctName, u"renamed"));
    EXPECT_EQ(line->distinctName(), u"renamed");

    // The icon style has two drawers, icon and text, so here the drawer argument matters.
    // PropPixmap is accepted only through DrawerIcon.
    auto icon = make(MeaningIcon);
    EXPECT_TRUE(icon->setProperty(DrawerIcon, PropPixmap, u"/x/pub.png"));
    EXPECT_TRUE(icon->setProperty(DrawerText, PropColourFill, u"FFF0D0"));
    EXPECT_FALSE(icon->setProperty(DrawerStyle, PropPixmap, u"y"));
    EXPECT_FALSE(icon->setProperty(DrawerLine, PropPixmap, u"y"));
    // The original picture belongs to the whole icon style: set through DrawerMark, it is read
    // back through DrawerArea.
    EXPECT_TRUE(icon->setProperty(DrawerMark, PropOriginalPixmap, u"/src/pub.png"));
    EXPECT_EQ(icon->getProperty(DrawerIcon, PropPixmap), u"/x/pub.png");
    EXPECT_EQ(icon->getProperty(DrawerText, PropColourFill), u"FFF0D0");
    EXPECT_EQ(icon->getProperty(DrawerArea, PropOriginalPixmap), u"/src/pub.png");
    // Only the first 27 characters are compared: the default font face, font style and two
    // heights, two zero fields, then the start of the fill colour set above.
    EXPECT_EQ(icon->propsText(DrawerText).substr(0, 27), u"Tahoma|Regular|12|10|0|0|FF");
    EXPECT_TRUE(icon->setPropsText(DrawerIcon, u"20|10|40|a.png"));
    // DrawerMark is not one of the icon style's drawers, so props text for it is refused.
    EXPECT_FALSE(icon->setPropsText(DrawerMark, u"1|1|1"));

    auto text = make(MeaningText);
    // A text style's label answers to any drawer argument, for both set and get.
    EXPECT_TRUE(text->setProperty(DrawerLine, PropTextLabel, u"label"));
    EXPECT_EQ(text->getProperty(DrawerMark, PropTextLabel), u"label");

    auto plain = make(MeaningNone);
    // A style of no meaning has no drawer properties; only the distinct name can be set.
    EXPECT_FALSE(plain->setProperty(DrawerText, PropTextHeightInit, u"3"));
    EXPECT_FALSE(plain->setPropsText(DrawerText, u"x"));
    EXPECT_TRUE(plain->setProperty(DrawerText, PropDistinctName, u"n"));
    EXPECT_EQ(plain->getProperty(DrawerStyle, PropDistinctName), u"n");
}

TEST(ImportStyleScales, RangesValidityAndModelLimits)
{
    auto icon = make(MeaningIcon);
    // An icon style starts each drawer at minimum 0 and maximum 200000. A drawer it lacks is
    // ignored on set and answers with the default maximum on get.
    EXPECT_EQ(icon->minScale(DrawerIcon), 0);
    EXPECT_EQ(icon->maxScale(DrawerText), 200000);
    icon->setMinScale(DrawerIcon, 100);
    icon->setMaxScale(DrawerText, scaleNoLimit);
    icon->setMaxScale(DrawerLine, 5);  // no such drawer: ignored
    EXPECT_EQ(icon->minScale(DrawerIcon), 100);
    EXPECT_EQ(icon->minScale(DrawerText), 0);
    EXPECT_EQ(icon->maxScale(DrawerText), scaleNoLimit);
    EXPECT_EQ(icon->maxScale(DrawerLine), 200000);

    auto mark = make(MeaningMark);
    // A single-drawer style applies the scale to its own drawer whatever drawer is named.
    mark->setMaxScale(DrawerText, 1000);  // the drawer argument is ignored
    EXPECT_EQ(mark->maxScale(DrawerMark), 1000);
    // isValid requires the minimum not to exceed the maximum: 1001 over 1000 fails.
    EXPECT_TRUE(mark->isValid());
    mark->setMinScale(DrawerMark, 1001);
    EXPECT_FALSE(mark->isValid());
    EXPECT_TRUE(make(MeaningNone)->isValid());

    struct Case {
        int32_t scale;
        int32_t model;
    };
    // The expected model scales fit the scale times 0.29, rounded to nearest. 200000 gives 58000,
    // 100 gives 29, 2 gives 0.58 so 1, 1 gives 0.29 so 0, and -10 gives -2.9 so -3. scaleNoLimit
    // passes through unchanged.
    const Case cases[] = {{0, 0}, {200000, 58000}, {scaleNoLimit, scaleNoLimit}, {1, 0},
                          {2, 1}, {100, 29}, {2147483646, 622770257}, {-10, -3}};
    for (const Case& c : cases) {
        auto line = make(MeaningLine);
        line->setMinScale(DrawerLine, c.scale);
        line->setMaxScale(DrawerLine, c.scale);
        EXPECT_EQ(line->modelScaleMin(DrawerLine), c.model) << c.scale;
        EXPECT_EQ(line->modelScaleMax(DrawerLine), c.model) << c.scale;
    }
    // Even with no drawers, modelScaleMax answers with the default maximum, mapped to 58000.
    EXPECT_EQ(make(MeaningNone)->modelScaleMax(DrawerText), 58000);
}

TEST(ImportStyleScales, IconNeedsItsSourcePicture)
{
    TempDir dir;
    // The file holds only three bytes of text, not a picture, yet naming it is enough to make the
    // style valid.
    style_test::writeAll(dir.file("pub.png"), "png");
    auto icon = make(MeaningIcon);
    EXPECT_FALSE(icon->isValid());  // "select_image" does not exist
    icon->setProperty(DrawerStyle, PropOriginalPixmap, dir.wideFile("pub.png"));
    EXPECT_TRUE(icon->isValid());
    // A text minimum of 300000 is above the default maximum of 200000, so the style turns invalid
    // again.
    icon->setMinScale(DrawerText, 300000);
    EXPECT_FALSE(icon->isValid());
}

TEST(ImportStyleReset, ResetRestoresEverything)
{
    auto icon = make(MeaningIcon, u"n", 5);
    icon->setProperty(DrawerStyle, PropOriginalPixmap, u"o.png");
    icon->setPropsText(DrawerIcon, u"1|1|1|x");
    icon->setMaxScale(DrawerIcon, 7);
    icon->reset();
    // The reset icon equals a freshly made one with empty name and index 0. Reset therefore clears
    // name, model index, props and scales, and sets the original picture back to select_image.
    EXPECT_TRUE(icon->equals(*make(MeaningIcon)));
    EXPECT_EQ(icon->getProperty(DrawerStyle, PropOriginalPixmap), u"select_image");
    auto text = make(MeaningText, u"t", 1);
    text->setProperty(DrawerText, PropTextLabel, u"label");
    text->reset();
    EXPECT_TRUE(text->equals(*make(MeaningText)));
}

TEST(ImportStyleXml, WrittenForms)
{
    auto mark = make(MeaningMark);
    // With default scales, the minimum 0 is left out and the maximum 200000 is written.
    // distinct_style appears only for a named style.
    EXPECT_EQ(modelXml(*mark),
              "<model index=\"0\">\n  <drawer type=\"mark\" scale_max=\"200000\">\n"
              "    <props>100|50|50</props>\n  </drawer>\n</model>");

    auto area = make(MeaningArea, u"park", 2);
    area->setMinScale(DrawerArea, 10);
    // With scaleNoLimit as maximum, scale_max is left out, and the minimum 10 is written as
    // scale_min.
    area->setMaxScale(DrawerArea, scaleNoLimit);
    EXPECT_EQ(modelXml(*area),
              "<model index=\"2\">\n  <distinct_style>park</distinct_style>\n"
              "  <drawer type=\"area\" scale_min=\"10\">\n"
              "    <props>FFFFFF|000000|808080|solid</props>\n  </drawer>\n</model>");

    auto icon = make(MeaningIcon, u"pub", 1);
    icon->setProperty(DrawerStyle, PropOriginalPixmap, u"C:\\src\\pub.png");
    // The icon drawer's props keep only what follows the last separator, back- or forward-slash,
    // so C:\out\icons/pub_1.png becomes pub_1.png. pixmap_original is written exactly as given.
    icon->setProperty(DrawerIcon, PropPixmap, u"C:\\out\\icons/pub_1.png");
    std::string xml = modelXml(*icon);
    EXPECT_NE(xml.find("<pixmap_original>C:\\src\\pub.png</pixmap_original>\n"
                       "  <drawer type=\"icon\" scale_max=\"200000\">\n"
                       "    <props>34|17|50|pub_1.png</props>\n  </drawer>\n"
                       "  <drawer type=\"text\" scale_max=\"200000\">"),
              std::string::npos)
        << xml;
    // Writing does not change the style itself.
    EXPECT_EQ(icon->getProperty(DrawerIcon, PropPixmap), u"C:\\out\\icons/pub_1.png");
}

TEST(ImportStyleXml, ReadForms)
{
    auto line = readModel(MeaningLine,
                          "<model index=\"4\"><distinct_style>ignored</distinct_style>"
                          "<drawer type=\"area\" scale_min=\"1\"><props>000000|000000|000000|x</props></drawer>"
                          "<drawer type=\"line\" scale_min=\"5\"><props>2|1|40|bevel|flat|FF0000|00FF00|0000FF|dash</props></drawer>"
                          "</model>");
    EXPECT_EQ(line->modelIndex(), 4);
    EXPECT_EQ(line->distinctName(), u"");  // set by the configuration, not here
    // The area drawer in the XML is ignored by a line style. A drawer without scale_max reads as
    // scaleNoLimit, not the 200000 a new style starts with.
    EXPECT_EQ(line->minScale(DrawerLine), 5);
    EXPECT_EQ(line->maxScale(DrawerLine), scaleNoLimit);  // stored without a maximum
    EXPECT_EQ(line->propsText(DrawerLine), u"2|1|40|bevel|flat|FF0000|00FF00|0000FF|dash");

    // Drawers may come in any order, and a drawer element without a type attribute is skipped.
    auto icon = readModel(MeaningIcon,
                          "<model index=\"1\"><pixmap_original>src.png</pixmap_original>"
                          "<drawer type=\"text\" scale_max=\"900\" scale_min=\"100\">"
                          "<props>Quill|Bold|9|8|0|0|FFF0D0|000000|000000|no|no|center|top|box|50|0|0</props></drawer>"
                          "<drawer type=\"icon\"><props>20|10|50|pub.png</props></drawer>"
                          "<drawer><props>ignored</props></drawer>"
                          "</model>");
    EXPECT_EQ(icon->getProperty(DrawerStyle, PropOriginalPixmap), u"src.png");
    EXPECT_EQ(icon->minScale(DrawerText), 100);
    EXPECT_EQ(icon->maxScale(DrawerText), 900);
    EXPECT_EQ(icon->minScale(DrawerIcon), 0);
    EXPECT_EQ(icon->maxScale(DrawerIcon), scaleNoLimit);
    EXPECT_EQ(icon->propsText(DrawerIcon), u"20|10|50|pub.png");
    // The effect value is not one of the props fields. It follows from the fields read and differs
    // from the default style's value.
    EXPECT_EQ(icon->getProperty(DrawerText, PropTextEffect), u"637534208");

    // A model without attributes or drawers reads as a reset style.
    auto bare = readModel(MeaningText, "<model/>");
    EXPECT_TRUE(bare->equals(*make(MeaningText)));
}

TEST(ImportStyleXml, RoundTripOfEveryKind)
{
    struct Case {
        int32_t meaning;
        int32_t drawer;
        std::u16string props;
    };
    // Each case sets props, minimum 12 and maximum 3400 on one drawer, then writes and reads the
    // style back. The name is set again because readXml does not take it.
    const Case cases[] = {
        {MeaningNone, DrawerStyle, u""},
        {MeaningIcon, DrawerIcon, u"20|10|40|pic.png"},
        {MeaningIcon, DrawerText, u"Quill|Bold|9|8|1|2|FFF0D0|000000|000000|yes|no|left|top|box|50|3|4"},
        {MeaningLine, DrawerLine, u"3|2|60|miter|trapezium|FF8000|101010|202020|dash"},
        {MeaningArea, DrawerArea, u"00FF00|0000FF|FF0000|cross"},
        {MeaningText, DrawerText, u"Morrows|Italic|14|8|0|0|112233|445566|778899|no|no|left|top|none|30|4|5"},
        {MeaningMark, DrawerMark, u"80|40|25"},
    };
    for (const Case& c : cases) {
        auto style = make(c.meaning, u"v", 3);
        style->setPropsText(c.drawer, c.props);
        style->setMinScale(c.drawer, 12);
        style->setMaxScale(c.drawer, 3400);
        auto back = readModel(c.meaning, modelXml(*style));
        back->setProperty(DrawerStyle, PropDistinctName, u"v");
        EXPECT_TRUE(back->equals(*style)) << c.meaning << " " << modelXml(*style);
        EXPECT_EQ(back->propsText(c.drawer), c.props);
    }
}

TEST(ImportStyleBinary, RoundTripAndLayout)
{
    TempDir dir;
    std::u16string path = dir.wideFile("styles.bin");
    auto icon = make(MeaningIcon, u"pub", 1);
    icon->setProperty(DrawerStyle, PropOriginalPixmap, u"/src/pub.png");
    icon->setProperty(DrawerIcon, PropPixmap, u"/out/pub_1.png");
    icon->setMinScale(DrawerIcon, 7);
    auto mark = make(MeaningMark, u"", 0);
    mark->setMaxScale(DrawerMark, scaleNoLimit);
    auto text = make(MeaningText, u"t\u00E9", 2);
    text->setProperty(DrawerText, PropTextLabel, u"not stored");
    auto area = make(MeaningArea, u"a", 3);
    auto line = make(MeaningLine, u"l", 4);
    auto plain = make(MeaningNone, u"p", 5);
    // One record of each meaning, written back to back into one file in this order.
    const ImportStyle* written[] = {icon.get(), mark.get(), text.get(), area.get(), line.get(), plain.get()};
    {
        filedriver::FileDriver file(path, filedriver::OpenWriteCreateBuffered);
        for (const ImportStyle* style : written)
            style->writeBinary(file);
    }
    std::string bytes = style_test::readAll(dir.file("styles.bin"));
    // Start of the icon record: name and original picture, each NUL-terminated. Then the icon
    // drawer's minimum 7 and its maximum as 4-byte little-endian integers, and its props holding
    // only the picture's file name. Then the text drawer's minimum 0, its maximum and the start of
    // its props.
    std::string iconBytes = std::string("pub\0/src/pub.png\0", 17) + std::string("\x07\0\0\0", 4) +
                            std::string("\x40\x0D\x03\0", 4) + std::string("34|17|50|pub_1.png\0", 19) +
                            std::string("\0\0\0\0\x40\x0D\x03\0", 8) + "Tahoma|Regular|12|10|";
    EXPECT_EQ(bytes.substr(0, iconBytes.size()), iconBytes);
    // The text label is not part of the binary record.
    EXPECT_EQ(bytes.find("not stored"), std::string::npos);

    // The reader gets the name first, as the configuration does; the model
    // index and the name survive readBinary.
    filedriver::FileDriver file(path, filedriver::OpenReadBuffered);
    for (const ImportStyle* style : written) {
        // writeBinary puts the name at the start of each record, but readBinary does not read it.
        // The caller reads it and hands it, with meaning and model index, to createImportStyle.
        std::u16string name = readUtf8Field(file);
        EXPECT_EQ(name, style->distinctName());
        auto back = createImportStyle(style->meaning(), name, style->modelIndex());
        back->readBinary(file);
        if (style == icon.get()) {
            // Only the file name of the icon picture is stored.
            EXPECT_EQ(back->getProperty(DrawerIcon, PropPixmap), u"pub_1.png");
            // The full path is put back before comparing, since only the file name returns.
            back->setProperty(DrawerIcon, PropPixmap, u"/out/pub_1.png");
        }
        if (style == text.get())
            back->setProperty(DrawerText, PropTextLabel, u"not stored");
        EXPECT_TRUE(back->equals(*style)) << style->meaning();
    }
    // After the six records the position must be at the end, so each readBinary consumed exactly
    // its own record.
    EXPECT_EQ(file.tell(), file.size());
}

TEST(ImportStyleBinary, TruncatedRecordsThrow)
{
    TempDir dir;
    std::u16string path = dir.wideFile("style.bin");
    {
        filedriver::FileDriver file(path, filedriver::OpenWriteCreateBuffered);
        // A default icon has an empty name, so the record starts with a single NUL byte.
        make(MeaningIcon)->writeBinary(file);
    }
    std::string bytes = style_test::readAll(dir.file("style.bin"));
    // Every cut inside the record after the name fails; the whole record reads.
    for (size_t cut = 1; cut <= bytes.size(); ++cut) {
        // Cut 1 holds only the name byte. Every longer cut short of the whole record must make
        // readBinary throw zarn::exception rather than return a partial style.
        style_test::writeAll(dir.file("cut.bin"), bytes.substr(0, cut));
        filedriver::FileDriver file(dir.wideFile("cut.bin"), filedriver::OpenReadBuffered);
        file.readU8();  // the empty name
        auto style = make(MeaningIcon);
        if (cut < bytes.size())
            EXPECT_THROW(style->readBinary(file), zarn::exception) << cut;
        else
            EXPECT_NO_THROW(style->readBinary(file));
    }
}

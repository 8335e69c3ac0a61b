/*
 * Loads and saves an import configuration as XML or in the binary "dcb" form. Each load first
 * resets every field, then reads the header, then either the legacy icon layout (icon_default and
 * icon_styled entries) or the model layout, chosen by the stored version, and finally the columns.
 * Both writers always record currentVersion together with the model layout, and they write through
 * writeReplacing. setLegacyIcon and addColumn are shared by both readers; addColumn also upgrades
 * the flags of columns from older versions.
 */
#include "import/ImportConfig.h"

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/ReplacingFile.h"
#include "styles/BinaryFields.h"
#include "zarn/Logger.h"
#include "zarn/XPathNode.h"
#include "zarn/exception.h"
#include "zarn/numbers.h"
#include "zarn/path.h"
#include "zarn/text.h"
#include "zarn/tuple.h"

namespace import {

using styles::ImportStyle;
using zarn::XPathNode;

namespace {

// readXml fails when the document has no element at this path.
constexpr char16_t settingsImport[] = u"/settings/import";
// The text effect and fill colour of the labels of legacy icons:
// 0x25000000 (center, top, box) in unsigned decimal, and a pale yellow.
constexpr char16_t legacyTextEffect[] = u"620756992";
constexpr char16_t legacyTextFill[] = u"FFF0D0";

std::u16string wide(const std::string& narrow)
{
    return zarn::toWide(narrow);
}

int32_t legacyScale(const std::u16string& text)
{
    // "maximum" gives the largest int32 value and "minimum" gives 0; any other text is parsed as a
    // number, so "25000" gives 25000.
    if (text == u"maximum")
        return 2147483647;
    if (text == u"minimum")
        return 0;
    return zarn::parseInt(text);
}

bool yes(const XPathNode& node, const char16_t* path)
{
    return zarn::parseYesNo(zarn::childText(node, path));
}

// The icon picture of an icon style made absolute in the configuration's folder.
void placeIconPixmap(ImportStyle* style, const std::u16string& folder)
{
    // Only icon styles are changed; the stored pixmap name is prefixed with the configuration's
    // folder, which makes it absolute.
    if (style->meaning() != styles::MeaningIcon)
        return;
    style->setProperty(styles::DrawerIcon, styles::PropPixmap,
                       folder + style->getProperty(styles::DrawerIcon, styles::PropPixmap));
}

}  // namespace

void ImportConfig::reset()
{
    // loadXml and loadDcb call this first, so nothing from an earlier load survives; a load that
    // fails part-way keeps whatever it had read up to that point.
    purposeValue = 32;
    versionValue = currentVersion;
    lidValue = 0;
    idText.clear();
    nameText.clear();
    driverText.clear();
    openText.clear();
    recipeText.clear();
    packedFlag = true;
    meaningValue = 0;
    opacityValue = 255;
    styleList.clear();
    columnList.clear();
}

// --- XML ---------------------------------------------------------------

bool ImportConfig::loadXml(const std::u16string& path)
{
    reset();
    try {
        XPathNode document(path, XPathNode::FromFile);
        return readXml(document, path);
    } catch (const zarn::exception& ex) {
        // Any exception raised while parsing is logged and turns into false.
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
    return false;
}

bool ImportConfig::readXml(const XPathNode& document, const std::u16string& path)
{
    if (document.isEmpty())
        return false;  // XPathNode has logged why
    XPathNode import = document.first(settingsImport);
    if (!import) {
        zarn::logger().error("The configuration '%ls' has no /settings/import element.", path.c_str());
        return false;
    }
    std::u16string folder = zarn::folderOf(path);
    readHeaderXml(import);
    // The version read by readHeaderXml decides the layout, so the header must be read before this
    // branch. A legacy file without icon_default fails the whole load.
    if (versionValue == legacyIconVersion) {
        if (!readLegacyIconsXml(document, folder)) {
            zarn::logger().error("The configuration '%ls' of version 1000 has no icon_default element.",
                                 path.c_str());
            return false;
        }
    } else {
        readModelsXml(document, folder);
    }
    // Columns are read in both layouts.
    readColumnsXml(document);
    return true;
}

void ImportConfig::readHeaderXml(const XPathNode& import)
{
    using zarn::childText;
    purposeValue = zarn::parseValue(zarn::tuples::purpose, childText(import, u"purpose"));
    versionValue = zarn::parseInt(childText(import, u"version"));
    lidValue = zarn::parseUnsigned(childText(import, u"lid"), 1);
    idText = zarn::toNarrow(childText(import, u"id"));
    nameText = childText(import, u"name");
    driverText = zarn::toNarrow(childText(import, u"driver"));
    openText = childText(import, u"open_config");
    recipeText = zarn::toNarrow(childText(import, u"coordinate_recipe"));
    // A missing packed element counts as "yes".
    packedFlag = zarn::parseYesNo(childText(import, u"packed", u"yes"));
}

void ImportConfig::readModelsXml(const XPathNode& document, const std::u16string& folder)
{
    // The meaning is read first because every style in the loop is created with it; a missing
    // opacity gives 255.
    meaningValue = zarn::parseValue(zarn::tuples::data_meaning,
                                    zarn::childText(document, u"/settings/import/meaning"));
    opacityValue = static_cast<uint8_t>(
        zarn::parseInt(zarn::childText(document, u"/settings/import/opacity", u"255")));
    for (const XPathNode& model : document.select(u"/settings/import/model")) {
        std::u16string distinct = zarn::childText(model, u"distinct_style");
        ImportStyle* style = styleList.addStyle(meaningValue, distinct);
        style->readXml(model);
        // The distinct name is set after readXml, so the value from distinct_style is the one that
        // stays on the style.
        style->setProperty(styles::DrawerStyle, styles::PropDistinctName, distinct);
        placeIconPixmap(style, folder);
    }
}

bool ImportConfig::readLegacyIconsXml(const XPathNode& document, const std::u16string& folder)
{
    // Legacy icon files have no meaning or opacity elements, so these values are fixed here.
    meaningValue = styles::MeaningIcon;
    opacityValue = 255;
    XPathNode defaultIcon = document.first(u"/settings/import/icon_default");
    if (!defaultIcon)
        return false;
    // icon_default is placed first, so it becomes the first style; the icon_styled elements come
    // after it, and each gets the legacy label effect and fill.
    std::vector<XPathNode> icons{defaultIcon};
    document.select(u"/settings/import/icon_styled", icons);
    for (const XPathNode& icon : icons) {
        using zarn::childText;
        ImportStyle* style = setLegacyIcon(childText(icon, u"value"), childText(icon, u"file_original"),
                                           folder + childText(icon, u"file_copied"),
                                           legacyScale(childText(icon, u"min_scale")),
                                           legacyScale(childText(icon, u"max_scale")));
        style->setProperty(styles::DrawerText, styles::PropTextEffect, legacyTextEffect);
        style->setProperty(styles::DrawerText, styles::PropColourFill, legacyTextFill);
    }
    return true;
}

void ImportConfig::readColumnsXml(const XPathNode& document)
{
    using zarn::childText;
    for (const XPathNode& node : document.select(u"/settings/import/column")) {
        ImportColumn column;
        column.name = childText(node, u"name");
        column.displayName = childText(node, u"display_name");
        // A column with no display_name is shown under its source name.
        if (column.displayName.empty())
            column.displayName = column.name;
        column.flags = parseColumnRoles(childText(node, u"meaning"));
        if (yes(node, u"text_on_map"))
            column.flags |= columnTextOnMap;
        // The older element names table_note and table_name are accepted as alternatives. Example:
        // meaning "street" with text_on_map "yes" gives 6 | 0x20 = 0x26.
        if (yes(node, u"stored_in_table") || yes(node, u"table_note"))
            column.flags |= columnStoredInTable;
        if (yes(node, u"visible_on_map") || yes(node, u"table_name"))
            column.flags |= columnVisibleOnMap;
        column.originalColumn = static_cast<int16_t>(zarn::parseInt(childText(node, u"original_column")));
        addColumn(std::move(column));
    }
}

bool ImportConfig::saveXml(const std::u16string& path) const
{
    XPathNode document(u"settings", XPathNode::NewDocument);
    XPathNode settings = document.first(u"settings");
    XPathNode import = settings.addChild(u"import");
    using zarn::addTextChild;
    // currentVersion is written rather than versionValue, so a legacy icon configuration is saved
    // in the model layout.
    addTextChild(import, u"purpose", zarn::printValueWide(zarn::tuples::purpose, purposeValue));
    addTextChild(import, u"version", wide(zarn::printInt(currentVersion)));
    addTextChild(import, u"lid", wide(zarn::printUnsigned(lidValue)));
    addTextChild(import, u"id", wide(idText));
    addTextChild(import, u"name", nameText);
    addTextChild(import, u"driver", wide(driverText));
    addTextChild(import, u"open_config", openText);
    addTextChild(import, u"coordinate_recipe", wide(recipeText));
    addTextChild(import, u"packed", wide(zarn::printYesNo(packedFlag)));
    addTextChild(import, u"meaning", zarn::printValueWide(zarn::tuples::data_meaning, meaningValue));
    addTextChild(import, u"opacity", wide(zarn::printInt(opacityValue)));
    for (size_t i = 0; i < styleList.count(); ++i) {
        XPathNode model = import.addChild(u"model");
        styleList.at(i)->writeXml(model);
    }
    for (const ImportColumn& column : columnList) {
        XPathNode node = import.addChild(u"column");
        addTextChild(node, u"name", column.name);
        addTextChild(node, u"display_name", column.displayName);
        // No meaning element is written for role 0; reading a missing meaning gives 0 again.
        if (column.role() != RoleNone)
            addTextChild(node, u"meaning", columnRoleName(column.role()));
        addTextChild(node, u"text_on_map", wide(zarn::printYesNo(column.textOnMap())));
        // The flags are saved under the names table_note and table_name, which readColumnsXml also
        // accepts, so they read back unchanged.
        addTextChild(node, u"table_note", wide(zarn::printYesNo(column.storedInTable())));
        addTextChild(node, u"table_name", wide(zarn::printYesNo(column.visibleOnMap())));
        addTextChild(node, u"original_column", wide(zarn::printInt(column.originalColumn)));
    }
    return filedriver::writeReplacing(path, [&](const std::u16string& working) {
        return document.save(working);
    });
}

// --- Binary --------------------------------------------------------------

bool ImportConfig::loadDcb(const std::u16string& path)
{
    reset();
    try {
        // Checking first gives a clear log message for a missing file; any later read exception is
        // logged and turns into false.
        if (!filedriver::existsAnywhere(path, false)) {
            zarn::logger().error("The configuration '%ls' does not exist.", path.c_str());
            return false;
        }
        filedriver::FileDriver file(path, filedriver::OpenReadBuffered);
        readDcb(file, zarn::folderOf(path));
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
    return false;
}

void ImportConfig::readDcb(filedriver::FileDriver& file, const std::u16string& folder)
{
    using namespace styles;
    // The field order must match writeDcb: purpose, version, lid, id, name, driver, open_config,
    // recipe, and then the packed byte.
    purposeValue = zarn::parseValue(zarn::tuples::purpose, readUtf8Field(file));
    versionValue = readI32Field(file);
    lidValue = readU32Field(file);
    idText = readNarrowField(file);
    nameText = readUtf8Field(file);
    driverText = readNarrowField(file);
    openText = readUtf8Field(file);
    recipeText = readNarrowField(file);
    packedFlag = readU8Field(file) != 0;
    // Legacy files carry no meaning, so they keep the icon meaning; readModelsDcb replaces it with
    // the stored one.
    meaningValue = MeaningIcon;
    opacityValue = 255;
    if (versionValue == legacyIconVersion)
        readLegacyIconsDcb(file, folder);
    else
        readModelsDcb(file, folder);
    readColumnsDcb(file);
}

void ImportConfig::readModelsDcb(filedriver::FileDriver& file, const std::u16string& folder)
{
    using namespace styles;
    meaningValue = zarn::parseValue(zarn::tuples::data_meaning, readUtf8Field(file));
    // Only files of version above 1001 carry the opacity byte and the eight following bytes; older
    // files keep 255.
    if (versionValue > 1001) {
        opacityValue = readU8Field(file);
        skipField(file, 8);
    }
    uint16_t count = readU16Field(file);
    for (uint16_t i = 0; i < count; ++i) {
        std::u16string distinct = readUtf8Field(file);
        ImportStyle* style = styleList.addStyle(meaningValue, distinct);
        style->readBinary(file);
        style->setProperty(DrawerStyle, PropDistinctName, distinct);
        placeIconPixmap(style, folder);
    }
}

void ImportConfig::readLegacyIconsDcb(filedriver::FileDriver& file, const std::u16string& folder)
{
    using namespace styles;
    // The default icon comes first, with an empty value and its copied path made absolute; its
    // fields are read in the order original, copied, min, max, while the styled entries put their
    // value between copied and min.
    std::u16string original = readUtf8Field(file);
    std::u16string copied = readUtf8Field(file);
    int32_t min = readI32Field(file);
    int32_t max = readI32Field(file);
    setLegacyIcon(u"", original, folder + copied, min, max);
    uint16_t count = readU16Field(file);
    for (uint16_t i = 0; i < count; ++i) {
        original = readUtf8Field(file);
        copied = readUtf8Field(file);
        std::u16string value = readUtf8Field(file);
        min = readI32Field(file);
        max = readI32Field(file);
        // The styled icons keep their copied picture path as stored.
        setLegacyIcon(value, original, copied, min, max);
    }
}

void ImportConfig::readColumnsDcb(filedriver::FileDriver& file)
{
    using namespace styles;
    uint16_t count = readU16Field(file);
    for (uint16_t i = 0; i < count; ++i) {
        ImportColumn column;
        column.name = readUtf8Field(file);
        column.displayName = readUtf8Field(file);
        column.flags = readU8Field(file);
        // The stored 16-bit value is reinterpreted as signed, so 65535 becomes -1.
        column.originalColumn = static_cast<int16_t>(readU16Field(file));
        addColumn(std::move(column));
    }
}

bool ImportConfig::saveDcb(const std::u16string& path) const
{
    return filedriver::writeReplacing(path, [&](const std::u16string& working) {
        filedriver::FileDriver file(working, filedriver::OpenWriteCreateBuffered);
        writeDcb(file);
        return file.close();
    });
}

void ImportConfig::writeDcb(filedriver::FileDriver& file) const
{
    file.writeUtf8(zarn::printValueWide(zarn::tuples::purpose, purposeValue), 0);
    file.writeU32(currentVersion);
    file.writeU32(lidValue);
    file.writeNarrow(idText, 0);
    file.writeUtf8(nameText, 0);
    file.writeNarrow(driverText, 0);
    file.writeUtf8(openText, 0);
    file.writeNarrow(recipeText, 0);
    file.writeU8(packedFlag ? 1 : 0);
    file.writeUtf8(zarn::printValueWide(zarn::tuples::data_meaning, meaningValue), 0);
    // The opacity byte and eight 0xFF bytes fill the space that readModelsDcb reads or skips for
    // versions above 1001.
    file.writeU8(opacityValue);
    for (int i = 0; i < 8; ++i)
        file.writeU8(0xFF);
    // Counts are written as 16 bits, which matches the uint16_t counts the readers use.
    file.writeU16(static_cast<uint16_t>(styleList.count()));
    for (size_t i = 0; i < styleList.count(); ++i)
        styleList.at(i)->writeBinary(file);
    file.writeU16(static_cast<uint16_t>(columnList.size()));
    for (const ImportColumn& column : columnList) {
        file.writeUtf8(column.name, 0);
        file.writeUtf8(column.displayName, 0);
        file.writeU8(column.flags);
        file.writeU16(static_cast<uint16_t>(column.originalColumn));
    }
}

// --- Shared ----------------------------------------------------------------

ImportStyle* ImportConfig::setLegacyIcon(const std::u16string& value, const std::u16string& original,
                                         const std::u16string& copied, int32_t min, int32_t max)
{
    using namespace styles;
    // The scale range is set on both the icon and the text drawer, so the icon and its label are
    // limited to the same range.
    ImportStyle* style = styleList.addStyle(MeaningIcon, value);
    style->setProperty(DrawerStyle, PropOriginalPixmap, original);
    if (style->meaning() == MeaningIcon)
        style->setProperty(DrawerIcon, PropPixmap, copied);
    style->setMinScale(DrawerIcon, min);
    style->setMaxScale(DrawerIcon, max);
    style->setMinScale(DrawerText, min);
    style->setMaxScale(DrawerText, max);
    return style;
}

void ImportConfig::addColumn(ImportColumn column)
{
    // For a configuration older than currentVersion, a column visible on the map is also given
    // text on the map. Example: table_name "yes" alone gives 0x80 | 0x20 = 0xA0.
    if (versionValue < currentVersion && column.visibleOnMap())
        column.flags |= columnTextOnMap;
    columnList.push_back(std::move(column));
}

}  // namespace import

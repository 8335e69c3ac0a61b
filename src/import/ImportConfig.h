#pragma once
// ImportConfig: the description of one import, read from and written to the
// configuration files "tobrin_config.xml" and "tobrin_config.dcb".
//
// XML form (every value is an element text):
//   <settings><import>
//     <purpose>import</purpose> <version>1002</version> <lid>0</lid>
//     <id/> <name/> <driver/> <open_config/> <coordinate_recipe/>
//     <packed>yes</packed> <meaning>icon</meaning> <opacity>255</opacity>
//     <model index="0">...</model>            (one per style, see ImportStyle.h)
//     <column>                                 (one per column)
//       <name/> <display_name/> <meaning>x</meaning> <text_on_map>no</text_on_map>
//       <table_note>yes</table_note> <table_name>no</table_name>
//       <original_column>0</original_column>
//     </column>
//   </import></settings>
// Readers also accept "stored_in_table" for "table_note", "visible_on_map"
// for "table_name", and several comma-separated role tokens in a column's
// "meaning". Version 1000 files carry "icon_default" and "icon_styled"
// elements instead of meaning, opacity and models.
//
// Binary form, no header, integers little-endian, texts ending with a zero
// byte (UTF-8, or the bytes of a narrow text):
//    1 purpose tuple name (UTF-8)     9 packed (uint8 0/1)
//    2 version (uint32, 1002)        10 meaning tuple name (UTF-8)
//    3 lid (uint32)                  11 opacity (uint8)             \ version
//    4 id (narrow)                   12 reserved: 8 bytes 0xFF      / >= 1002
//    5 name (UTF-8)                  13 style count (uint16)
//    6 driver (narrow)               14 per style: distinct name (UTF-8) and
//    7 open config (UTF-8)              the style's compiled record
//    8 coordinate recipe (narrow)    15 column count (uint16)
//                                    16 per column: name (UTF-8), display
//                                       name (UTF-8), flags (uint8),
//                                       original column (uint16)
// Version 1000 files have, instead of fields 10 to 14, the default icon
// (original file, copied file as UTF-8; min, max scale as uint32), a count
// (uint16) and per styled icon: original file, copied file, value (UTF-8),
// min and max scale (uint32).
#include <cstdint>
#include <string>
#include <vector>

#include "import/ImportColumn.h"
#include "styles/StyleList.h"

namespace zarn {
class XPathNode;
}
namespace filedriver {
class FileDriver;
}

namespace import {

class ImportConfig {
public:
    static constexpr int32_t currentVersion = 1002;
    // The layout of the oldest files: icon records instead of models.
    static constexpr int32_t legacyIconVersion = 1000;

    ImportConfig() { reset(); }

    // Every field to its reset value, no columns, the style list back to its
    // default style.
    void reset();

    // Both start with reset(); false (with the reason in the log) when the
    // file is missing, unreadable, malformed or truncated. A configuration
    // that failed to load may be partly filled.
    bool loadXml(const std::u16string& path);
    bool loadDcb(const std::u16string& path);
    // Both replace an existing file, which stays as it was when the new one
    // cannot be written completely (ReplacingFile.h); false then.
    bool saveXml(const std::u16string& path) const;
    bool saveDcb(const std::u16string& path) const;

    int32_t purpose() const { return purposeValue; }
    int32_t version() const { return versionValue; }
    uint32_t lid() const { return lidValue; }
    const std::string& id() const { return idText; }
    const std::u16string& name() const { return nameText; }
    const std::string& driver() const { return driverText; }
    const std::u16string& openConfig() const { return openText; }
    const std::string& coordinateRecipe() const { return recipeText; }
    bool packed() const { return packedFlag; }
    int32_t meaning() const { return meaningValue; }
    uint8_t opacity() const { return opacityValue; }
    const styles::StyleList& styles() const { return styleList; }
    styles::StyleList& styles() { return styleList; }
    const std::vector<ImportColumn>& columns() const { return columnList; }
    std::vector<ImportColumn>& columns() { return columnList; }

    void setPurpose(int32_t value) { purposeValue = value; }
    void setVersion(int32_t value) { versionValue = value; }
    void setLid(uint32_t value) { lidValue = value; }
    void setId(const std::string& value) { idText = value; }
    void setName(const std::u16string& value) { nameText = value; }
    void setDriver(const std::string& value) { driverText = value; }
    void setOpenConfig(const std::u16string& value) { openText = value; }
    void setCoordinateRecipe(const std::string& value) { recipeText = value; }
    void setPacked(bool value) { packedFlag = value; }
    void setMeaning(int32_t value) { meaningValue = value; }
    void setOpacity(uint8_t value) { opacityValue = value; }

private:
    bool readXml(const zarn::XPathNode& document, const std::u16string& path);
    void readHeaderXml(const zarn::XPathNode& import);
    void readModelsXml(const zarn::XPathNode& document, const std::u16string& folder);
    bool readLegacyIconsXml(const zarn::XPathNode& document, const std::u16string& folder);
    void readColumnsXml(const zarn::XPathNode& document);

    void readDcb(filedriver::FileDriver& file, const std::u16string& folder);
    void readModelsDcb(filedriver::FileDriver& file, const std::u16string& folder);
    void readLegacyIconsDcb(filedriver::FileDriver& file, const std::u16string& folder);
    void readColumnsDcb(filedriver::FileDriver& file);
    void writeDcb(filedriver::FileDriver& file) const;

    // The legacy icon of (icon, value) with its pictures and scale range.
    styles::ImportStyle* setLegacyIcon(const std::u16string& value, const std::u16string& original,
                                       const std::u16string& copied, int32_t min, int32_t max);
    // Older files implied text on the map for every visible column.
    void addColumn(ImportColumn column);

    int32_t purposeValue;
    int32_t versionValue;
    uint32_t lidValue;
    std::string idText;
    std::u16string nameText;
    std::string driverText;
    std::u16string openText;
    std::string recipeText;
    bool packedFlag;
    int32_t meaningValue;
    uint8_t opacityValue;
    styles::StyleList styleList;
    std::vector<ImportColumn> columnList;
};

}  // namespace import

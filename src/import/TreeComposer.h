#pragma once
// The atlas composer over an IDC file.
//
// The IDC file describes the installed application:
//   <config>
//     <app>
//       <readonly>   <any>__APPPATH__/data</any> ...   </readonly>
//       <generated>  <any>__USERPATH__/cache</any> ... </generated>
//       <editable><file> <any>...</any> ... </file></editable>
//       <sounds>...</sounds>   <tmc>...</tmc>
//     </app>
//     <atlas> <sheet>__IDCPATH__/maps</sheet> ... </atlas>
//   </config>
// Texts may start with one of the path macros, replaced (first occurrence,
// first macro found in this order) by a folder without its trailing
// separator: __APPPATH__ the program's folder, __USERPATH__ and
// __ALLUSERSPATH__ the per-user and all-users product folders, __IDCPATH__
// the folder of the IDC file.
//
// On the first query every atlas folder is searched, subfolders included, for
// ".mca" archives and "id.tm6" identity files; each becomes a sheet when its
// purpose is selected and the sheet registry accepts it:
//   region, outerworld, mainland, postcode, extrapoi: only sheets the
//     registry knows;
//   import, speedcamera, m3d ("import_" + id): data version 1001 or 1002
//     only; the sheet's own import configuration gives the id of a sheet
//     named "import" and replaces the caption "Import"; unknown names get the
//     next dynamic sheet number (220, 221, ...);
//   sound ("sound_"), tmc ("tmc_"), image ("image"): always.
// A sheet whose files cannot be read is logged and skipped. The sheets are
// sorted by registry name, then path, and written to the log between
// "  COMPOSER DUMP BEGIN" and "  COMPOSER DUMP END".
#include <cstdint>
#include <string>
#include <vector>

#include "import/AtlasComposer.h"
#include "zarn/XPathNode.h"

namespace import {

class TreeComposer : public AnAtlasSetter {
public:
    enum ItemKind {
        ItemReadonly,
        ItemGenerated,
        ItemEditable,
        ItemSound,
        ItemTmc,
        ItemAtlasSheet,
    };

    // An element of the IDC file that names a folder or a file.
    struct Item {
        ItemKind kind;
        std::u16string name;  // the element's name
        std::u16string text;  // its text with the path macro replaced
    };

    explicit TreeComposer(const std::u16string& idcPath);

    std::vector<const Sheet*> sheets() override;
    std::vector<const Sheet*> sheetsById(const std::string& id) override;
    std::vector<const Sheet*> sheetsByPurpose(int32_t purposeMask) override;
    const Sheet* sheetByNumber(uint16_t number) override;
    const Sheet* sheetOf(const std::string& id, int32_t level) override;
    std::u16string dataFolder(uint16_t number) override;
    std::vector<magma::EntityDataItem> entityDataItems() override { return entityDataItemsOf(sheets()); }
    // Both take effect at discovery (before the first query).
    void selectPurposes(const std::vector<std::string>& sheetIds, int32_t purposeMask) override;
    void selectLevel(const std::vector<std::string>& sheetIds, int32_t level) override;

    const std::u16string& idcPath() const { return idc; }
    const std::vector<Item>& items() const { return itemList; }
    // Replaces the first macro found in the text (see above).
    std::u16string expandMacros(const std::u16string& text) const;

private:
    void readItems();
    void addItems(std::u16string_view path, ItemKind kind);
    void discover();
    void discoverFile(const std::u16string& file);
    bool readArchiveSheet(const std::u16string& file, Sheet& sheet);
    bool readFolderSheet(const std::u16string& file, Sheet& sheet);
    bool registerSheet(Sheet& sheet);
    bool registerImportedSheet(Sheet& sheet);
    bool selected(const Sheet& sheet) const;
    void dump() const;

    std::u16string idc;
    zarn::XPathNode document;
    std::vector<std::pair<std::u16string, std::u16string>> macros;
    std::vector<Item> itemList;
    std::vector<Sheet> sheetList;
    bool discovered = false;
    int32_t purposeMask = PurposeAll;
    std::vector<std::string> selectedIds;
    int32_t level = 0;
};

}  // namespace import

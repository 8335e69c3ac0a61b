#pragma once
// Resolves database keys (category, sheet number, identifier) of installed
// sheets to the map objects linked to them, through each sheet's
// data-to-map link table "tie_2_d2m.tth" (UNILABEL, CATEGORY -> PLOT, MEAT).
//
// Objects of the sheets made by imports (purposes import, speedcamera, m3d)
// are stored under the vendor category 255, so their keys are looked up
// with 255 whatever their own category; the references keep the key's
// category. A sheet that is not installed, or whose number the registry
// does not know, gives no references. A link table that cannot be opened is
// logged once and remembered: that sheet gives no references from then on,
// and problem() says why.
//
// A data-to-map table keeps only a 7-bit signature of most keys, so a key
// that was never written can be answered with the rows of another key of
// the same slot. When the sheet also has the map-to-data table
// "tie_2_m2d.tth" (CATEGORY, PLOT, MEAT -> UNILABEL), every row found is
// checked against it, and a row whose object links back to another
// identifier is dropped.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "magma/search/MpvReference.h"

namespace import {
class AnAtlasReader;
}
namespace tie_engine {
class TthFile;
}

namespace tie_deps {

struct DatabaseKey {
    uint16_t category = 0;
    uint16_t sheet = 0;
    uint32_t id = 0;
};

class AbstractConvertCore {
public:
    virtual ~AbstractConvertCore() = default;
    // The references of every key, key by key in order.
    virtual std::vector<magma::MpvReference> resolve(const std::vector<DatabaseKey>& keys) = 0;
};

class Convert : public AbstractConvertCore {
public:
    static constexpr const char16_t* linkTableName = u"tie_2_d2m.tth";
    static constexpr const char16_t* backTableName = u"tie_2_m2d.tth";

    Convert();
    ~Convert() override;

    // The sheets' folders by number and the set of imported sheets.
    void init(import::AnAtlasReader& composer);
    std::vector<magma::MpvReference> resolve(const std::vector<DatabaseKey>& keys) override;

    // Opens the sheet's link table unless it is open already; false when the
    // sheet is not installed or its table cannot be opened (see problem()).
    bool openLinkTable(uint16_t sheet);
    // Why the last sheet that failed gives no references.
    const std::string& problem() const { return why; }
    // The folder of a sheet's data ("" when it is not installed).
    std::u16string folderOf(uint16_t sheet) const;
    bool isImportSheet(uint16_t sheet) const { return importSheets.count(sheet) != 0; }
    // How many times a link table was opened (each sheet change opens one).
    int tablesOpened() const { return opened; }

private:
    std::vector<std::u16string> folders;  // by sheet number, "" when not installed
    std::set<uint16_t> importSheets;
    std::map<uint16_t, std::string> failedSheets;
    uint16_t openSheet = 0xFFFF;
    std::unique_ptr<tie_engine::TthFile> table;
    std::unique_ptr<tie_engine::TthFile> backTable;  // null when the sheet has none
    std::string why;
    int opened = 0;
};

}  // namespace tie_deps

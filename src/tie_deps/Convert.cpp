/*
 * Turns database keys into map references. init records each sheet's folder by its number and
 * which sheets are imported. resolve goes through the keys in order, opening each key's link
 * table. It looks up the id with the category, checks each row against the back table when one
 * exists, and appends the references. Only one sheet's tables are open at a time, and sheets whose
 * table failed are remembered with their reason.
 */
#include "tie_deps/Convert.h"

#include "filedriver/FileOp.h"
#include "import/AtlasComposer.h"
#include "import/SheetRegistry.h"
#include "tie_driver/TthFile.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tie_deps {

Convert::Convert() = default;
Convert::~Convert() = default;

void Convert::init(import::AnAtlasReader& composer)
{
    // Sizing to maxNumber + 1 lets any registered sheet number index directly. Sheets with higher
    // numbers stay uninstalled.
    folders.assign(size_t(import::SheetRegistry::instance().maxNumber()) + 1, std::u16string());
    importSheets.clear();
    failedSheets.clear();
    table.reset();
    // 0xFFFF marks that no table is open.
    openSheet = 0xFFFF;
    for (const import::Sheet* sheet : composer.sheets()) {
        if (sheet->number < folders.size())
            folders[sheet->number] = zarn::normalizeFolder(sheet->path, true);
        if (sheet->purpose & import::PurposeImported)
            importSheets.insert(sheet->number);
    }
}

std::u16string Convert::folderOf(uint16_t sheet) const
{
    return sheet < folders.size() ? folders[sheet] : std::u16string();
}

bool Convert::openLinkTable(uint16_t sheet)
{
    // Consecutive keys of one sheet share one open table. Keys that alternate between sheets
    // reopen the table on every change.
    if (table && sheet == openSheet)
        return true;
    // A remembered failure returns its stored reason without reopening the table or logging again.
    auto failed = failedSheets.find(sheet);
    if (failed != failedSheets.end()) {
        why = failed->second;
        return false;
    }
    // Closing first means a failed open leaves nothing of the previous sheet open.
    table.reset();
    backTable.reset();
    openSheet = 0xFFFF;
    std::u16string folder = folderOf(sheet);
    if (folder.empty()) {
        why = "the sheet " + std::to_string(sheet) + " is not installed";
        return false;
    }
    std::u16string path = folder + linkTableName;
    try {
        // The count rises before the open, so failed opens are counted too.
        ++opened;
        table = std::make_unique<tie_engine::TthFile>(path);
        std::u16string back = folder + backTableName;
        // The back table is optional; without it, rows are taken unchecked.
        if (filedriver::existsAnywhere(back, false))
            backTable = std::make_unique<tie_engine::TthFile>(back);
        openSheet = sheet;
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        why = "the link table '" + zarn::toNarrow(path) + "' cannot be read: " + ex.what();
        failedSheets[sheet] = why;
        table.reset();
        backTable.reset();
        return false;
    }
}

std::vector<magma::MpvReference> Convert::resolve(const std::vector<DatabaseKey>& keys)
{
    std::vector<magma::MpvReference> references;
    for (const DatabaseKey& key : keys) {
        if (!openLinkTable(key.sheet))
            continue;
        // Imported sheets are searched under the vendor category instead of the key's own.
        uint16_t category = isImportSheet(key.sheet) ? import::SheetRegistry::vendorNumber() : key.category;
        try {
            for (const auto& row : table->find({key.id, category})) {
                if (backTable) {
                    std::vector<tie_engine::TthRow> back = backTable->find({category, row[0], row[1]});
                    // A back row whose first column is another identifier shows a row shared with
                    // another key of the same slot.
                    if (back.empty() || back.front()[0] != key.id)
                        continue;
                }
                // The reference keeps the key's own category, even when the search used the vendor
                // one.
                references.push_back({key.sheet, uint16_t(row[0]), uint16_t(row[1]), key.category});
            }
        } catch (const zarn::exception& ex) {
            // A key beyond the table's columns has no rows.
            ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        }
    }
    return references;
}

}  // namespace tie_deps

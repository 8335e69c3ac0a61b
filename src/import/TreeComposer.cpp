/*
 * Reads the IDC document's folder and file elements at construction, with path macros replaced. On
 * the first query it searches the atlas folders for sheet archives and identity files and reads
 * each into a Sheet. It then keeps those matching the selected purposes and ids, gets their
 * numbers from the process-wide SheetRegistry, and sorts and logs them. Every query calls
 * discover, which runs once, so selectPurposes only matters before the first query. Returned
 * pointers point into sheetList.
 */
#include "import/TreeComposer.h"

#include <algorithm>
#include <map>

#include "filedriver/ArchiveManager.h"
#include "filedriver/FileOp.h"
#include "filedriver/ZarnArchive.h"
#include "import/ImportConfig.h"
#include "import/SheetRegistry.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/numbers.h"
#include "zarn/path.h"
#include "zarn/text.h"
#include "zarn/tuple.h"

namespace import {

namespace {

// Imported sheets are accepted only with a data_version from 1001 to 1002 inclusive.
constexpr uint32_t firstImportDataVersion = 1001;
constexpr uint32_t lastImportDataVersion = 1002;

// Purposes whose sheets must be known to the registry.
constexpr int32_t registeredPurposes =
    PurposeRegion | PurposeOuterworld | PurposeMainland | PurposePostcode | PurposeExtrapoi;

std::u16string folderWithout(const std::u16string& folder) {
    return zarn::normalizeFolder(folder, false);
}

// The switch matches whole values, so a purpose combining several bits gets no prefix. "image" has
// no underscore: id "x" becomes "imagex".
std::string registryPrefix(int32_t purpose) {
    switch (purpose) {
        case PurposeImport:
        case PurposeSpeedcamera:
        case PurposeM3d: return "import_";
        case PurposeSound: return "sound_";
        case PurposeTmc: return "tmc_";
        case PurposeImage: return "image";
        default: return "";
    }
}

bool hasExtension(const std::u16string& path, std::u16string_view lower, std::u16string_view upper) {
    std::u16string ext = zarn::extension(path);
    return ext == lower || ext == upper;
}

}  // namespace

TreeComposer::TreeComposer(const std::u16string& idcPath)
    : idc(idcPath), document(idcPath, zarn::XPathNode::FromFile) {
    zarn::logger().dump("IDC file: %ls", idc.c_str());
    // Order matters, because expandMacros stops at the first macro found. The values have no
    // trailing separator, so "__APPPATH__/data" gets a single separator.
    macros = {
        {u"__APPPATH__", folderWithout(zarn::folderOf(filedriver::appFolder(filedriver::ExecutableFile)))},
        {u"__USERPATH__", folderWithout(filedriver::appFolder(filedriver::UserProductFolder))},
        {u"__ALLUSERSPATH__", folderWithout(filedriver::appFolder(filedriver::AllUsersProductFolder))},
        {u"__IDCPATH__", folderWithout(zarn::folderOf(idc))},
    };
    // The items are read only after macros is filled, because addItems expands each text.
    readItems();
}

std::u16string TreeComposer::expandMacros(const std::u16string& text) const {
    // Only one occurrence of one macro is replaced. In "__USERPATH__/__APPPATH__", only
    // __APPPATH__ is replaced, since it is checked first.
    for (const auto& [macro, value] : macros) {
        size_t at = text.find(macro);
        if (at == std::u16string::npos) continue;
        std::u16string result = text;
        result.replace(at, macro.size(), value);
        return result;
    }
    return text;
}

void TreeComposer::readItems() {
    // An IDC document that could not be loaded gives no items, and discover then finds no sheets.
    if (document.isEmpty()) return;
    addItems(u"/config/app/readonly/*", ItemReadonly);
    addItems(u"/config/app/generated/*", ItemGenerated);
    addItems(u"/config/app/editable/file/*", ItemEditable);
    addItems(u"/config/app/sounds", ItemSound);
    addItems(u"/config/app/tmc", ItemTmc);
    addItems(u"/config/atlas/sheet", ItemAtlasSheet);
}

void TreeComposer::addItems(std::u16string_view path, ItemKind kind) {
    for (zarn::XPathNode node : document.select(path)) {
        std::u16string text = expandMacros(node.text());
        // Readonly, generated and editable items also get the expanded text written back into the
        // document. The other kinds keep it in itemList only.
        if (kind <= ItemEditable) node.setText(text);
        itemList.push_back({kind, node.name(), text});
    }
}

void TreeComposer::selectPurposes(const std::vector<std::string>& sheetIds, int32_t mask) {
    selectedIds = sheetIds;
    purposeMask = mask;
}

void TreeComposer::selectLevel(const std::vector<std::string>&, int32_t value) { level = value; }

bool TreeComposer::selected(const Sheet& sheet) const {
    // The purpose must share a bit with the mask. An empty selectedIds accepts every id.
    if ((sheet.purpose & purposeMask) == 0) return false;
    return selectedIds.empty() ||
           std::find(selectedIds.begin(), selectedIds.end(), sheet.id) != selectedIds.end();
}

void TreeComposer::discover() {
    // The flag is set before searching, so later calls return at once, even after selectPurposes.
    if (discovered) return;
    discovered = true;
    for (const Item& item : itemList) {
        if (item.kind != ItemAtlasSheet || item.text.empty()) continue;
        std::u16string folder = zarn::normalizeFolder(item.text, true);
        // Every file that findFiles returns for these extensions is handed to discoverFile.
        for (const std::u16string& file : filedriver::findFiles(folder, u"mca,tm6", 2)) discoverFile(file);
    }
    // Being a stable sort, it keeps discovery order for equal names and paths.
    std::stable_sort(sheetList.begin(), sheetList.end(), [](const Sheet& a, const Sheet& b) {
        return a.registryName != b.registryName ? a.registryName < b.registryName : a.path < b.path;
    });
    dump();
}

void TreeComposer::discoverFile(const std::u16string& file) {
    Sheet sheet;
    try {
        bool read = false;
        // Only the all-lower and all-upper extensions match. A file ending ".Mca" is skipped.
        if (hasExtension(file, u"mca", u"MCA"))
            read = readArchiveSheet(file, sheet);
        else if (hasExtension(file, u"tm6", u"TM6"))
            read = readFolderSheet(file, sheet);
        if (!read || !selected(sheet)) return;
        if (registerSheet(sheet)) sheetList.push_back(std::move(sheet));
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    }
}

bool TreeComposer::readArchiveSheet(const std::u16string& file, Sheet& sheet) {
    auto archive = filedriver::ArchiveManager::instance().archive(file);
    auto value = [&](std::u16string_view key) { return archive->property(key); };
    sheet.id = zarn::toNarrow(value(u"sheet_id"));
    sheet.caption = value(u"sheet_caption");
    sheet.purpose = zarn::parseValue(zarn::tuples::purpose, value(u"purpose"), false);
    sheet.dataVersion = zarn::parseUnsigned(value(u"data_version"));
    sheet.version = zarn::parseUnsigned(value(u"version"));
    sheet.vendor = uint32_t(zarn::parseInt(value(u"data_vendor_id")));
    sheet.boundary = value(u"boundary");
    sheet.poiEmptiness = value(u"poi_emptiness");
    sheet.dbsLanguages = value(u"dbs_languages");
    sheet.tmcTables = value(u"tmc_tables");
    // The separator is appended so that sheet.path plus a file name, as in registerImportedSheet,
    // forms a path under the archive, as it does for folder sheets.
    sheet.path = zarn::toBackslashes(file) + zarn::pathSeparator;
    return true;
}

bool TreeComposer::readFolderSheet(const std::u16string& file, Sheet& sheet) {
    zarn::XPathNode tm6(file, zarn::XPathNode::FromFile);
    if (tm6.isEmpty()) return false;
    auto value = [&](std::u16string_view path, std::u16string_view fallback = u"") {
        return zarn::childText(tm6, path, fallback);
    };
    sheet.id = zarn::toNarrow(value(u"map_export/atlas/sheet/id"));
    sheet.caption = value(u"map_export/atlas/sheet/caption");
    sheet.purpose = zarn::parseValue(zarn::tuples::purpose, value(u"map_export/atlas/purpose"), false);
    // Missing numeric elements read as "0".
    sheet.dataVersion = zarn::parseUnsigned(value(u"map_export/atlas/data_version", u"0"));
    sheet.version = zarn::parseUnsigned(value(u"map_export/atlas/version", u"0"));
    sheet.vendor = uint32_t(zarn::parseInt(value(u"map_export/atlas/data_vendor_id", u"0")));
    sheet.boundary = value(u"map_export/atlas/sheet/boundary");
    sheet.poiEmptiness = value(u"map_export/atlas/sheet/poi_emptiness");
    sheet.dbsLanguages = value(u"map_export/atlas/sheet/dbs_languages");
    sheet.tmcTables = value(u"map_export/atlas/sheet/tmc_tables");
    sheet.path = zarn::folderOf(zarn::toBackslashes(file));
    return true;
}

bool TreeComposer::registerSheet(Sheet& sheet) {
    SheetRegistry& registry = SheetRegistry::instance();
    // The registry name is set before the imported branch, which may replace it.
    sheet.registryName = registryPrefix(sheet.purpose) + sheet.id;
    // Any imported bit takes this branch, even when other bits are also set.
    if (sheet.purpose & PurposeImported) return registerImportedSheet(sheet);
    sheet.number = registry.idOf(sheet.registryName);
    // Sheets of other purposes are kept even when their number is unknownNumber.
    if ((sheet.purpose & registeredPurposes) && sheet.number == SheetRegistry::unknownNumber) return false;
    return true;
}

bool TreeComposer::registerImportedSheet(Sheet& sheet) {
    if (sheet.dataVersion < firstImportDataVersion || sheet.dataVersion > lastImportDataVersion) return false;
    ImportConfig config;
    // The .dcb configuration is tried first and the .xml one only when it fails. The loadXml
    // result is not checked.
    if (!config.loadDcb(sheet.path + u"tobrin_config.dcb")) config.loadXml(sheet.path + u"tobrin_config.xml");
    // A sheet whose id is "import" takes its registry name from the configuration's id instead.
    if (sheet.id == "import") sheet.registryName = "import_" + config.id();
    if (sheet.caption == u"Import") sheet.caption = config.name();
    SheetRegistry& registry = SheetRegistry::instance();
    sheet.number = registry.idOf(sheet.registryName);
    // The new number is added to the registry, so a later sheet with the same name gets the same
    // number.
    if (sheet.number == SheetRegistry::unknownNumber) {
        sheet.number = registry.nextDynamicNumber();
        registry.add(sheet.registryName, sheet.number);
    }
    return true;
}

void TreeComposer::dump() const {
    zarn::Logger& log = zarn::logger();
    log.dump("  COMPOSER DUMP BEGIN");
    std::map<std::string, int> claims;
    for (const Sheet& s : sheetList) {
        std::string path = zarn::toNarrow(s.path);
        // Sound sheets are logged without a caption.
        if (s.purpose == PurposeSound) {
            log.dump("  %-32s %u %u %u %s", s.registryName.c_str(), s.dataVersion, s.version, s.vendor,
                     path.c_str());
        } else {
            log.dump("  %-32s %u %u %u %s %s", s.registryName.c_str(), s.dataVersion, s.version, s.vendor,
                     path.c_str(), zarn::toNarrow(s.caption).c_str());
        }
        // The duplicate warning is logged once per name, at its second sheet. A third sheet adds
        // no further line.
        if (++claims[s.registryName] == 2) log.dump("  !!!COMPOSER WARNING DATA DUPLICITY!!!");
    }
    log.dump("  COMPOSER DUMP END");
}

std::vector<const Sheet*> TreeComposer::sheets() {
    discover();
    std::vector<const Sheet*> out;
    for (const Sheet& s : sheetList) out.push_back(&s);
    return out;
}

std::vector<const Sheet*> TreeComposer::sheetsById(const std::string& id) {
    discover();
    std::vector<const Sheet*> out;
    for (const Sheet& s : sheetList)
        if (s.id == id || s.registryName == id) out.push_back(&s);
    return out;
}

std::vector<const Sheet*> TreeComposer::sheetsByPurpose(int32_t mask) {
    discover();
    std::vector<const Sheet*> out;
    for (const Sheet& s : sheetList)
        if (s.purpose & mask) out.push_back(&s);
    return out;
}

const Sheet* TreeComposer::sheetByNumber(uint16_t number) {
    discover();
    for (const Sheet& s : sheetList)
        if (s.number == number) return &s;
    return nullptr;
}

const Sheet* TreeComposer::sheetOf(const std::string& id, int32_t index) {
    std::vector<const Sheet*> found = sheetsById(id);
    // The second argument is used as an index into the matches. A negative or too-large index
    // gives nullptr.
    return index >= 0 && size_t(index) < found.size() ? found[size_t(index)] : nullptr;
}

std::u16string TreeComposer::dataFolder(uint16_t number) {
    const Sheet* s = sheetByNumber(number);
    // An unknown number gives an empty path.
    return s ? s->path : std::u16string();
}

}  // namespace import

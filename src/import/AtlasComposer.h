#pragma once
// The atlas composer: which map sheets are installed, and where.
//
// AnAtlasReader answers the queries; AnAtlasSetter adds the selection calls
// the core makes once after building it. EmptyComposer knows no sheets;
// TreeComposer (TreeComposer.h) reads an IDC file and discovers the sheets in
// its atlas folders on the first query.
//
// A sheet is a ".mca" archive (its properties describe it) or a folder with
// an "id.tm6" identity file. Its path is a folder path ending with '/'; for
// an archive, the archive path followed by '/', so that the files inside it
// are reached through the archive (FileOp.h).
//
// The graphic entity files of a sheet (entityDataItems) are the ".mef" files
// at the top of its folder or archive, and their names say which category
// their objects have: "<category>.mef" (a decimal number below 61440, such
// as "33.mef" for postcode areas) holds that category, and "import.mef", the
// file an import writes, holds the vendor category 255 of imported objects.
// Other ".mef" files are not entity data of the sheet. Each item carries
// the sheet's data version as its format number.
//
// A composer is also the file source of the database (filedriver/
// FileSource.h): its entries are the sheets, named by their registry names
// (a name held by two sheets stands for the first); the files of a kind are
// those at the top of each sheet's folder or archive, each carrying no sheet
// number, so that a relation is named "<registry name>/<file stem>"; an
// entry's format number is its sheet's data version and its language list
// the sheet's "dbs_languages".
#include <cstdint>
#include <string>
#include <vector>

#include "filedriver/FileSource.h"
#include "magma/search/EntityDataSource.h"

namespace import {

struct SheetBase {
    std::string id;               // string id, e.g. "britain_ta" or "import"
    std::u16string caption;
    int32_t purpose = 0;          // a value of the purpose tuple
    uint32_t dataVersion = 0;     // format number of the sheet's data
    uint32_t version = 0;         // creation date as yyyymmdd0
    uint32_t vendor = 0;          // data vendor number
    std::u16string boundary;      // "minX,minY,maxX,maxY"
    std::u16string poiEmptiness;
    std::u16string dbsLanguages;  // languages of the sheet's databases, ","-separated
    std::u16string tmcTables;
    std::u16string path;          // folder of the sheet's files, ending with '/'
};

struct Sheet : SheetBase {
    std::string registryName;     // name in the sheet registry (purpose prefix + id)
    uint16_t number = 0xFFFF;     // sheet number in the registry
};

// Purpose values (the purpose tuple).
enum SheetPurpose : int32_t {
    PurposeRegion = 2,
    PurposeOuterworld = 4,
    PurposeMainland = 8,
    PurposePostcode = 16,
    PurposeImport = 32,
    PurposeSpeedcamera = 64,
    PurposeM3d = 128,
    PurposeSound = 256,
    PurposeTmc = 512,
    PurposeImage = 1024,
    PurposeExtrapoi = 2048,
    PurposeAll = 4095,
    // Sheets made by the import run: import, speedcamera, m3d.
    PurposeImported = PurposeImport | PurposeSpeedcamera | PurposeM3d,
};

class AnAtlasReader : public magma::EntityDataSource, public filedriver::FileSource {
public:
    virtual ~AnAtlasReader() = default;
    // Every discovered sheet, sorted by registry name, then path.
    virtual std::vector<const Sheet*> sheets() = 0;
    // The sheets of a string id (the sheet's own id or its registry name).
    virtual std::vector<const Sheet*> sheetsById(const std::string& id) = 0;
    // The sheets whose purpose is in the mask.
    virtual std::vector<const Sheet*> sheetsByPurpose(int32_t purposeMask) = 0;
    // The sheet of a registry number, or null.
    virtual const Sheet* sheetByNumber(uint16_t number) = 0;
    // The level-th sheet (from 0) of a string id, or null.
    virtual const Sheet* sheetOf(const std::string& id, int32_t level) = 0;
    // The folder of a sheet's files (ending with '/'), "" when unknown.
    virtual std::u16string dataFolder(uint16_t number) = 0;

    // The file source over sheets() (see above).
    std::vector<filedriver::SourceFile> filesOfKind(int32_t kind) override;
    std::u16string folderPath(const std::string& entry) override;
    uint32_t formatNumber(const std::string& entry) override;
    std::string languageList(const std::string& entry) override;
    std::string sheetName(uint16_t number) override;

private:
    // The sheet an entry name stands for, or null.
    const Sheet* sourceEntry(const std::string& entry);
};

// The category held by a sheet's entity file of that name (see above); -1
// for a name that is not entity data.
int32_t entityFileCategory(std::u16string_view fileName);
// The entity data items of the sheets (see above).
std::vector<magma::EntityDataItem> entityDataItemsOf(const std::vector<const Sheet*>& sheets);

class AnAtlasSetter : public AnAtlasReader {
public:
    // Restricts discovery to the listed string ids (empty: every sheet) and
    // the purposes of the mask.
    virtual void selectPurposes(const std::vector<std::string>& sheetIds, int32_t purposeMask) = 0;
    // The detail level asked of the listed sheets (empty: every sheet).
    virtual void selectLevel(const std::vector<std::string>& sheetIds, int32_t level) = 0;
};

class EmptyComposer : public AnAtlasSetter {
public:
    std::vector<const Sheet*> sheets() override { return {}; }
    std::vector<const Sheet*> sheetsById(const std::string&) override { return {}; }
    std::vector<const Sheet*> sheetsByPurpose(int32_t) override { return {}; }
    const Sheet* sheetByNumber(uint16_t) override { return nullptr; }
    const Sheet* sheetOf(const std::string&, int32_t) override { return nullptr; }
    std::u16string dataFolder(uint16_t) override { return {}; }
    std::vector<magma::EntityDataItem> entityDataItems() override { return {}; }
    void selectPurposes(const std::vector<std::string>&, int32_t) override {}
    void selectLevel(const std::vector<std::string>&, int32_t) override {}
};

}  // namespace import

#pragma once
// The core of an import run: the registry of data drivers, the atlas
// composer of the installed sheets, the database that reads the relations of
// the installed sheets, and the coordinate adapter (given by the concrete
// core, tobrin::TobrinCore). The importer asks it for a connection by the
// configuration's driver identifier and gives the connection back when done.
//
// The database has one storage driver "ttr" over the composer as its file
// source: the relations of the installed sheets, each named by the sheet's
// registry name and the file stem ("britain_ta_pcd/db_postcode"), with their
// index files and codebooks, loose in a folder or inside an archive.
#include <memory>
#include <set>
#include <string>

#include "import/AtlasComposer.h"

namespace tie {
class base;
}
namespace tie_engine {
class driverTtr;
}

namespace import {

class ImportConvertor;
class ImportDataConnection;
class ImportDataDriver;

class ImportCore {
public:
    // In this order: an empty registry; a TreeComposer over the IDC file
    // when one exists at the path (set up for every purpose), else an
    // EmptyComposer; the "ttr" driver over the composer (both flags on) and the
    // database with that driver registered. Destruction reverses the order.
    explicit ImportCore(const std::u16string& idcPath);
    ImportCore(const ImportCore&) = delete;
    ImportCore& operator=(const ImportCore&) = delete;
    virtual ~ImportCore();
    virtual ImportConvertor& convertor() = 0;

    // The connection of the first registered driver serving the identifier;
    // null when none does.
    ImportDataConnection* createConnection(const std::string& identifier);
    // Gives the connection back to the driver serving its identifier, which
    // deletes it. Null is ignored.
    void releaseConnection(ImportDataConnection* connection);
    // The open string as it may be written or shown (a password left out),
    // by the driver serving the identifier; unchanged when none does.
    std::u16string storableOpenConfig(const std::string& identifier, const std::u16string& openConfig) const;

    const std::set<ImportDataDriver*>& drivers() const { return registry; }
    AnAtlasSetter& composer() { return *atlas; }
    tie::base& database() { return *db; }

protected:
    void registerDriver(ImportDataDriver* driver) { registry.insert(driver); }
    void unregisterDriver(ImportDataDriver* driver) { registry.erase(driver); }

private:
    std::set<ImportDataDriver*> registry;  // ordered by identity
    std::unique_ptr<AnAtlasSetter> atlas;
    std::unique_ptr<tie_engine::driverTtr> ttr;
    std::unique_ptr<tie::base> db;
};

}  // namespace import

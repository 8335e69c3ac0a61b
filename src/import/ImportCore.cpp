/*
 * Builds the core's atlas composer, the "ttr" storage driver over it and the database, then hands
 * connection requests to the first registered driver that serves an identifier.
 */
#include "import/ImportCore.h"

#include "filedriver/FileOp.h"
#include "import/ImportDataConnection.h"
#include "import/ImportDataDriver.h"
#include "import/TreeComposer.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace import {

// An empty path never reaches existsAnywhere and gives the EmptyComposer, as does a path with no
// file.
ImportCore::ImportCore(const std::u16string& idcPath) {
    if (!idcPath.empty() && filedriver::existsAnywhere(idcPath, false)) {
        auto tree = std::make_unique<TreeComposer>(idcPath);
        tree->selectPurposes({}, PurposeAll);
        tree->selectLevel({}, 1);
        atlas = std::move(tree);
    } else {
        atlas = std::make_unique<EmptyComposer>();
    }
    // ttr gets the composer's raw pointer, so atlas is created first here and destroyed last in
    // the destructor.
    ttr = std::make_unique<tie_engine::driverTtr>(atlas.get(), true, true);
    db = std::make_unique<tie::base>();
    try {
        db->registerDriver(ttr.get());
    } catch (const zarn::exception& ex) {
        // A damaged installed sheet must not stop an import that may not
        // need it; its relations stay unknown.
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    }
}

ImportCore::~ImportCore() {
    // This runs even when registerDriver threw in the constructor.
    db->unregisterDriver(ttr.get());
    ttr.reset();
    db.reset();
    atlas.reset();
}

ImportDataConnection* ImportCore::createConnection(const std::string& identifier) {
    // The registry is a set of pointers, so "first" follows pointer order, not the order of
    // registration.
    for (ImportDataDriver* driver : registry)
        if (driver->serves(identifier)) return driver->createConnection(identifier);
    return nullptr;
}

void ImportCore::releaseConnection(ImportDataConnection* connection) {
    if (connection == nullptr) return;
    // When no registered driver serves the connection's identifier, the loop ends and the
    // connection is left as it is.
    for (ImportDataDriver* driver : registry) {
        if (driver->serves(connection->identifier())) {
            driver->releaseConnection(connection);
            return;
        }
    }
}

std::u16string ImportCore::storableOpenConfig(const std::string& identifier,
                                              const std::u16string& openConfig) const {
    // The fallback returns the open string unchanged, as the driver's default does.
    for (const ImportDataDriver* driver : registry)
        if (driver->serves(identifier)) return driver->storableOpenConfig(openConfig);
    return openConfig;
}

}  // namespace import

#include "import/ImportCore.h"

#include "filedriver/FileOp.h"
#include "import/ImportDataConnection.h"
#include "import/ImportDataDriver.h"
#include "import/TreeComposer.h"

namespace import {

ImportCore::ImportCore(const std::u16string& idcPath) {
    if (!idcPath.empty() && filedriver::existsAnywhere(idcPath, false)) {
        auto tree = std::make_unique<TreeComposer>(idcPath);
        tree->selectPurposes({}, PurposeAll);
        tree->selectLevel({}, 1);
        atlas = std::move(tree);
    } else {
        atlas = std::make_unique<EmptyComposer>();
    }
}

ImportCore::~ImportCore() = default;

ImportDataConnection* ImportCore::createConnection(const std::string& identifier) {
    for (ImportDataDriver* driver : registry)
        if (driver->serves(identifier)) return driver->createConnection(identifier);
    return nullptr;
}

void ImportCore::releaseConnection(ImportDataConnection* connection) {
    if (connection == nullptr) return;
    for (ImportDataDriver* driver : registry) {
        if (driver->serves(connection->identifier())) {
            driver->releaseConnection(connection);
            return;
        }
    }
}

}  // namespace import

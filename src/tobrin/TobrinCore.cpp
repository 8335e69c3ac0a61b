/*
 * Builds the adapter before the SQL and table drivers, which are handed it by reference, and
 * registers each driver with the core; the destructor unregisters and deletes the drivers in
 * reverse order, then the adapter.
 */
#include "tobrin/TobrinCore.h"

#include "tobrin/GisDriver.h"
#include "tobrin/RawDriver.h"
#include "tobrin/SqlDriver.h"
#include "tobrin/TobrinConvertor.h"

namespace tobrin {

TobrinCore::TobrinCore(const std::u16string& idcPath) : import::ImportCore(idcPath) {
    adapter = std::make_unique<TobrinConvertor>(*this);
    gisDriver = std::make_unique<GisDriver>();
    registerDriver(gisDriver.get());
    sqlDriver = std::make_unique<SqlDriver>(*adapter);
    registerDriver(sqlDriver.get());
    rawDriver = std::make_unique<RawDriver>(*adapter);
    registerDriver(rawDriver.get());
}

TobrinCore::~TobrinCore() {
    unregisterDriver(rawDriver.get());
    rawDriver.reset();
    unregisterDriver(sqlDriver.get());
    sqlDriver.reset();
    unregisterDriver(gisDriver.get());
    gisDriver.reset();
    adapter.reset();
}

import::ImportConvertor& TobrinCore::convertor() { return *adapter; }

}  // namespace tobrin

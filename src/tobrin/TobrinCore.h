#pragma once
// The core of the import run: the atlas composer (from the IDC file, when
// there is one), the coordinate adapter shared by the table connections, and
// one instance of each data driver, registered with the core.
//
// Built in this order: the ImportCore part (registry and composer), the
// adapter, then the drivers (GIS, SQL, then the table driver).
// Destruction reverses the order: each driver is unregistered and deleted,
// then the adapter, then the ImportCore part.
#include <memory>
#include <string>

#include "import/ImportCore.h"

namespace tobrin {

class GisDriver;
class RawDriver;
class SqlDriver;
class TobrinConvertor;

class TobrinCore : public import::ImportCore {
public:
    explicit TobrinCore(const std::u16string& idcPath);
    ~TobrinCore() override;

    import::ImportConvertor& convertor() override;
    TobrinConvertor& tobrinConvertor() { return *adapter; }

private:
    std::unique_ptr<TobrinConvertor> adapter;
    std::unique_ptr<GisDriver> gisDriver;
    std::unique_ptr<SqlDriver> sqlDriver;
    std::unique_ptr<RawDriver> rawDriver;
};

}  // namespace tobrin

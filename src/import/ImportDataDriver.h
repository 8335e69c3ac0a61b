#pragma once
// A driver: the factory of the connections for a few connection identifiers
// ("ZARNCSV_DRIVER", "ZARNGIS_GPX", ...). The core asks its registered
// drivers, in registry order, for a connection by identifier; identifiers are
// compared exactly (case-sensitive, whole string), and no two drivers serve
// the same one. A driver owns every connection it made until the connection
// is released through it; connections still held when the driver is
// destroyed are deleted with it.
#include <string>
#include <vector>

namespace import {

class ImportDataConnection;

class ImportDataDriver {
public:
    // The identifiers this driver serves, in the driver's own order.
    virtual std::vector<std::string> identifiers() const = 0;
    // A new connection for a served identifier, owned by the driver; null
    // for an identifier the driver does not serve.
    virtual ImportDataConnection* createConnection(const std::string& identifier) = 0;
    // Ends a connection made by this driver and deletes it.
    virtual void releaseConnection(ImportDataConnection* connection) = 0;
    // The caption shown for an identifier.
    virtual std::u16string caption(const std::string& identifier) const = 0;
    virtual ~ImportDataDriver() = default;
    // The open string as it may be written to a file (the configuration
    // copies of the output folder): drivers whose open string holds a
    // secret give it without. Unchanged by default.
    virtual std::u16string storableOpenConfig(const std::u16string& openConfig) const { return openConfig; }

    // Whether identifiers() holds the identifier.
    bool serves(const std::string& identifier) const;
};

}  // namespace import

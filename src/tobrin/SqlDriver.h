#pragma once
// The driver of SQL databases, reached through the platform's SQL drivers
// (Qt Sql). It serves one identifier per database driver that it knows and
// that is installed:
//   "QDB2"      "IBM DB2, v7.1 and higher"
//   "QIBASE"    "Borland InterBase Driver"
//   "QMYSQL"    "MySQL Driver"
//   "QOCI"      "Oracle Call Interface Driver"
//   "QODBC"     "ODBC (Open Database Connectivity)", followed by
//   "QODBC-MDB" "Microsoft Access Driver [MDB]" and
//   "QODBC-XLS" "Microsoft Excel Driver [XLS]"
//   "QPSQL"     "PostgreSQL v6.x & v7.x"
//   "QSQLITE"   "SQLite version 3 or above"
//   "QTDS"      "Sybase Adaptive Server"
// Its connections share the core's coordinate adapter, which is reset when a
// connection is released.
#include <memory>
#include <string>
#include <vector>

#include "import/ImportDataDriver.h"

namespace tobrin {

class SqlConnection;
class TobrinConvertor;

class SqlDriver : public import::ImportDataDriver {
public:
    explicit SqlDriver(TobrinConvertor& convertor);
    ~SqlDriver() override;

    std::vector<std::string> identifiers() const override;
    import::ImportDataConnection* createConnection(const std::string& identifier) override;
    void releaseConnection(import::ImportDataConnection* connection) override;
    std::u16string caption(const std::string& identifier) const override;
    // The open string with its password field emptied: configuration copies
    // never carry a password.
    std::u16string storableOpenConfig(const std::u16string& openConfig) const override;

    // The identifiers for a list of installed database drivers, in its order:
    // the names with a caption, each ODBC variant right after "QODBC".
    static std::vector<std::string> identifiersOf(const std::vector<std::string>& installed);

private:
    TobrinConvertor& convertor;
    std::vector<std::unique_ptr<SqlConnection>> made;
};

}  // namespace tobrin

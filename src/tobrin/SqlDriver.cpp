/*
 * Offers SQL sources by matching the platform's installed Qt SQL drivers against a fixed table of
 * known drivers and their captions, and lists two ODBC variants right after the ODBC driver. It
 * creates each connection and keeps ownership of it in `made`; a connection's pointer stays valid
 * until releaseConnection is called with it. All connections get the same TobrinConvertor, which
 * is reset whenever one of them is released.
 */
#include "tobrin/SqlDriver.h"

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <algorithm>

#include "tobrin/SqlConnection.h"
#include "tobrin/SqlOpenString.h"
#include "tobrin/TobrinConvertor.h"

namespace tobrin {

namespace {

struct SqlSource {
    const char* identifier;
    const char* caption;
};

// The order of this table does not decide the order of identifiers(), which follows the installed
// list. The two ODBC variants are listed here so that caption() finds them.
constexpr SqlSource sqlSources[] = {
    {"QDB2", "IBM DB2, v7.1 and higher"},
    {"QIBASE", "Borland InterBase Driver"},
    {"QMYSQL", "MySQL Driver"},
    {"QOCI", "Oracle Call Interface Driver"},
    {"QODBC", "ODBC (Open Database Connectivity)"},
    {"QODBC-MDB", "Microsoft Access Driver [MDB]"},
    {"QODBC-XLS", "Microsoft Excel Driver [XLS]"},
    {"QPSQL", "PostgreSQL v6.x & v7.x"},
    {"QSQLITE", "SQLite version 3 or above"},
    {"QTDS", "Sybase Adaptive Server"},
};

}  // namespace

SqlDriver::SqlDriver(TobrinConvertor& adapter) : convertor(adapter) {}

SqlDriver::~SqlDriver() = default;

// A name from the installed list is kept only if the table knows it. Duplicates are kept. For
// example, {"QSQLITE","QODBC","QFOO"} gives {"QSQLITE","QODBC","QODBC-MDB","QODBC-XLS"}.
std::vector<std::string> SqlDriver::identifiersOf(const std::vector<std::string>& installed) {
    std::vector<std::string> ids;
    for (const std::string& name : installed) {
        bool known = std::any_of(std::begin(sqlSources), std::end(sqlSources),
                                 [&name](const SqlSource& s) { return name == s.identifier; });
        if (!known) continue;
        ids.push_back(name);
        if (name == "QODBC") {
            ids.emplace_back("QODBC-MDB");
            ids.emplace_back("QODBC-XLS");
        }
    }
    return ids;
}

std::vector<std::string> SqlDriver::identifiers() const {
    std::vector<std::string> installed;
    // Each driver name is turned into Latin-1 bytes so it can be compared with the table's narrow
    // identifiers.
    for (const QString& name : QSqlDatabase::drivers()) installed.push_back(name.toLatin1().toStdString());
    return identifiersOf(installed);
}

std::u16string SqlDriver::caption(const std::string& identifier) const {
    for (const SqlSource& s : sqlSources)
        if (identifier == s.identifier) return QObject::tr(s.caption).toStdU16String();
    // An unknown identifier gets an empty caption. A known one gets its caption passed through the
    // translator.
    return u"";
}

std::u16string SqlDriver::storableOpenConfig(const std::u16string& openConfig) const {
    return SqlOpenString::withoutPassword(openConfig);
}

import::ImportDataConnection* SqlDriver::createConnection(const std::string& identifier) {
    // A new connection is made on every call, even for an identifier that already has one.
    made.push_back(std::make_unique<SqlConnection>(identifier, caption(identifier), convertor));
    return made.back().get();
}

void SqlDriver::releaseConnection(import::ImportDataConnection* connection) {
    auto it = std::find_if(made.begin(), made.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    // A pointer this driver did not make, or one already released, changes nothing and leaves the
    // convertor as it is.
    if (it == made.end()) return;
    // The shared convertor is reset on every release, even when other connections stay open.
    convertor.reset();
    made.erase(it);
}

}  // namespace tobrin

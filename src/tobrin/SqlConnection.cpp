/*
 * Opens one table or view through a Qt SQL connection registered under its own name, and turns its
 * rows into map records. open parses the six-field open string, connects, resolves the table
 * against the database's own list and reads the column names; only then can startRows build its
 * SELECT from quoted identifiers. readRow starts the row source on its first call, either a
 * SqliteRows statement on SQLite's own handle or a forward-only QSqlQuery, and fetchRow fills a
 * reused SourceRow that makeRecord turns into an object. A database failure sets readFailed, which
 * stops further reads until the next open.
 */
#include "tobrin/SqlConnection.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cstdlib>

#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/DistinctStyles.h"
#include "tobrin/SqlOpenString.h"
#include "tobrin/SqliteRows.h"
#include "tobrin/TobrinConvertor.h"
#include "zarn/text.h"

namespace tobrin {

namespace {

QString qt(const std::u16string& text) { return QString::fromStdU16String(text); }

std::string narrow(const QString& text) { return text.toStdString(); }

// Drivers whose identifiers are quoted the SQL-standard way: double quotes,
// an inner quote doubled.
bool quotesStandard(const std::string& driver) { return driver == "QSQLITE" || driver == "QPSQL"; }

// Example: the name a"b gives "a""b": the opening quote, a, the inner quote doubled, b, the
// closing quote.
std::u16string standardQuoted(const std::u16string& name) {
    std::u16string out = u"\"";
    for (char16_t c : name) {
        if (c == u'"') out += u'"';
        out += c;
    }
    return out + u"\"";
}

// The suffix is a random value from 0 to 0xFFFF as four lowercase hexadecimal digits, e.g. 58
// gives "003a"; a name already registered is drawn again, so addDatabase never replaces another
// live connection.
std::string newConnectionName(const std::string& driver) {
    for (;;) {
        QString name = QStringLiteral("ZARN::%1::%2")
                           .arg(QString::fromStdString(driver))
                           .arg(std::rand() & 0xFFFF, 4, 16, QLatin1Char('0'));
        if (!QSqlDatabase::contains(name)) return narrow(name);
    }
}

}  // namespace

SqlConnection::SqlConnection(std::string identifier, std::u16string caption, TobrinConvertor& adapter)
    : import::ImportDataConnection(identifier, std::move(caption)),
      qtDriver(identifier.substr(0, identifier.find('-'))),
      connectionName(newConnectionName(qtDriver)),
      convertor(adapter) {
    // Registered here but not opened; open sets the parameters each time. A driver that is not
    // installed still registers a connection, an invalid one, which open reports.
    QSqlDatabase::addDatabase(QString::fromStdString(qtDriver), QString::fromStdString(connectionName));
}

SqlConnection::~SqlConnection() {
    // Closing first ends any query or SqliteRows statement before the registered connection they
    // read from is removed.
    close();
    QSqlDatabase::removeDatabase(QString::fromStdString(connectionName));
}

std::u16string SqlConnection::sourceTitle(const std::u16string& openConfig) const {
    return SqlOpenString::title(openConfig);
}

// Returns false so callers can write return fail(...); the mutable members let const methods
// record a failure.
bool SqlConnection::fail(const std::string& reason) const {
    failure = reason;
    return false;
}

// The text of a failure the database reported: what the driver was doing,
// then the database's own message.
std::string SqlConnection::failureText(const QString& driverText, const QString& databaseText) {
    return narrow(QObject::tr("Error msg from driver") + QStringLiteral(":\n") + driverText + QStringLiteral("\n\n") +
                  QObject::tr("Error msg from database") + QStringLiteral(":\n") + databaseText);
}

bool SqlConnection::failQuery(const QSqlError& error) const {
    // Unlike plain fail, this also sets readFailed, which readRow checks so that no row is read
    // after a database error.
    readFailed = true;
    return fail(failureText(error.driverText(), error.databaseText()));
}

bool SqlConnection::failDirect(const QString& driverText) const {
    readFailed = true;
    // The SqliteRows object's own error text is the database part of the message.
    return fail(failureText(driverText, QString::fromStdString(direct->error())));
}

bool SqlConnection::open(const std::u16string& openConfig) {
    // Everything left from an earlier open is reset first, so a failed open keeps no stale table,
    // columns or errors.
    close();
    sourceWarnings.clear();
    failure.clear();
    readFailed = false;
    rowsEnded = false;
    rowNumber = 0;
    tableName.clear();
    tableSql.clear();
    columns.clear();

    SqlOpenString fields;
    if (!fields.parse(openConfig))
        return fail("The open string of an SQL source needs six fields separated by \",\": "
                    "database, user name, host name, port, password, table.");
    // The false argument fetches the registered connection without opening it; every lookup in
    // this file works that way.
    QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connectionName), false);
    if (!db.isValid()) return fail("The database driver " + qtDriver + " is not installed.");
    db.setDatabaseName(qt(fields.field(SqlOpenString::Database)));
    if (qtDriver == "QSQLITE") {
        // Read-only, and never created: a wrong path must fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    // Empty fields leave the choice to the client library (its defaults, its
    // password file).
    db.setUserName(qt(fields.field(SqlOpenString::User)));
    db.setHostName(qt(fields.field(SqlOpenString::Host)));
    // -1 means no port set, so an empty port field leaves the port to the client library.
    db.setPort(-1);
    if (!fields.field(SqlOpenString::Port).empty()) {
        bool number = false;
        int port = qt(fields.field(SqlOpenString::Port)).toInt(&number, 10);
        // Example: "5432" is used; "54x", "0" and "70000" fail before any connection attempt.
        if (!number || port <= 0 || port > 65535)
            return fail("The port '" + zarn::toNarrow(fields.field(SqlOpenString::Port)) +
                        "' of the open string is not a port number.");
        db.setPort(port);
    }
    db.setPassword(qt(fields.field(SqlOpenString::Password)));
    bool opened = db.open();
    // The password stays with the open connection only.
    db.setPassword(QString());
    if (!opened) return failQuery(db.lastError());
    // A table or column that fails the checks closes the connection again, so isOpen is false
    // after the failed open.
    if (!resolveTable(fields.field(SqlOpenString::Table)) || !readColumns()) {
        db.close();
        return false;
    }
    return true;
}

// The exact name wins; otherwise a case-insensitive match counts only if it is the sole one.
// Example: "roads" with tables "Roads" and "ROADS" gives two matches and fails; with only "Roads"
// it resolves to "Roads".
bool SqlConnection::resolveTable(const std::u16string& configured) {
    QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connectionName), false);
    QStringList names = db.tables(QSql::Tables) + db.tables(QSql::Views);
    QString wanted = qt(configured);
    QString found;
    if (names.contains(wanted)) {
        found = wanted;
    } else {
        int matches = 0;
        for (const QString& name : names)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
                found = name;
                ++matches;
            }
        if (matches != 1) found.clear();
    }
    if (found.isEmpty())
        return fail("The table '" + zarn::toNarrow(configured) + "' is not a table or view of the database.");
    tableName = found.toStdU16String();
    if (qtDriver == "QPSQL") {
        // Tables outside the default schema are listed as "schema.table".
        qsizetype dot = found.indexOf(u'.');
        // Example: "gis.roads" becomes "gis"."roads", each part quoted alone; a name without a dot
        // is quoted whole.
        tableSql = dot < 0 ? quoted(tableName)
                           : quoted(found.left(dot).toStdU16String()) + u"." +
                                 quoted(found.mid(dot + 1).toStdU16String());
    } else {
        tableSql = quoted(tableName);
    }
    // quoted gives an empty text for a name it refuses, so an empty result means the table cannot
    // go into SQL text.
    if (tableSql.empty())
        return fail("The table name '" + zarn::toNarrow(configured) +
                    "' holds a quote character of the database driver.");
    return true;
}

std::u16string SqlConnection::quoted(const std::u16string& name) const {
    if (quotesStandard(qtDriver)) return standardQuoted(name);
    QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connectionName), false);
    QSqlDriver* driver = db.driver();
    // The driver's own quote characters are those around a plain name; a
    // name holding one of them cannot be quoted safely.
    QString probe = driver->escapeIdentifier(QStringLiteral("x"), QSqlDriver::FieldName);
    QString text = qt(name);
    // A probe shorter than three characters means the driver adds no quotes, and then every name
    // is refused. Example: a driver writing `x` makes the backtick both front and back.
    if (probe.size() < 3 || text.contains(probe.front()) || text.contains(probe.back())) return u"";
    return driver->escapeIdentifier(text, QSqlDriver::FieldName).toStdU16String();
}

bool SqlConnection::readColumns() {
    QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connectionName), false);
    QSqlQuery probe(db);
    probe.setForwardOnly(true);
    // The SQLite driver drops quote characters from the names of a result's
    // columns; the table's own description keeps them.
    bool sqlite = qtDriver == "QSQLITE";
    QString sql = sqlite ? qt(u"PRAGMA table_info(" + tableSql + u")") : qt(u"SELECT * FROM " + tableSql + u" WHERE 1 = 0");
    if (!probe.exec(sql)) return failQuery(probe.lastError());
    std::vector<std::u16string> names;
    if (sqlite) {
        while (probe.next()) names.push_back(probe.value(1).toString().toStdU16String());
    } else {
        QSqlRecord record = probe.record();
        for (int i = 0; i < record.count(); ++i) names.push_back(record.fieldName(i).toStdU16String());
    }
    // Every column is checked now, so the SELECTs built later by startRows and distinctValues only
    // ever quote accepted names; one refused column fails the whole open.
    for (const std::u16string& column : names)
        if (quoted(column).empty())
            return fail("The column name '" + zarn::toNarrow(column) +
                        "' holds a quote character of the database driver.");
    columns = std::move(names);
    return true;
}

void SqlConnection::close() {
    // The statements end before the database closes.
    direct.reset();
    query.reset();
    import::ImportDataConnection::close();
    QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connectionName), false);
    if (db.isOpen()) db.close();
}

bool SqlConnection::isOpen() const {
    return QSqlDatabase::database(QString::fromStdString(connectionName), false).isOpen();
}

std::string SqlConnection::lastError() const {
    // A recorded failure comes first; otherwise the database's last error, in the same two-part
    // form.
    if (!failure.empty()) return failure;
    QSqlError error = QSqlDatabase::database(QString::fromStdString(connectionName), false).lastError();
    return failureText(error.driverText(), error.databaseText());
}

int32_t SqlConnection::count() const {
    // A fresh COUNT(*) runs on each call. 0 is returned both for an empty table and on a failure,
    // and the failure also stops later row reads.
    if (!isOpen()) return 0;
    QSqlQuery counting(QSqlDatabase::database(QString::fromStdString(connectionName), false));
    counting.setForwardOnly(true);
    if (!counting.exec(qt(u"SELECT COUNT(*) FROM " + tableSql)) || !counting.next()) {
        failQuery(counting.lastError());
        return 0;
    }
    return counting.value(0).toInt();
}

int32_t SqlConnection::columnIndex(const std::u16string& name) const {
    // Exact, case-sensitive comparison; -1 for a name not read at open.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return int32_t(i);
    return -1;
}

// The meaning argument plays no part. GROUP BY yields each value once; NULL and binary values
// become empty texts and are skipped, so fewer than limit values can come back even when more
// groups exist.
std::set<std::u16string> SqlConnection::distinctValues(const std::u16string& column, int32_t limit, int32_t) {
    std::set<std::u16string> found;
    if (!isOpen() || columnIndex(column) < 0) return found;
    std::u16string name = quoted(column);
    QSqlQuery distinct(QSqlDatabase::database(QString::fromStdString(connectionName), false));
    distinct.setForwardOnly(true);
    distinct.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!distinct.exec(qt(u"SELECT " + name + u" FROM " + tableSql + u" GROUP BY " + name))) {
        failQuery(distinct.lastError());
        return found;
    }
    bool binary = false;
    while (int32_t(found.size()) < limit && distinct.next()) {
        std::u16string value = valueText(distinct.value(0), binary);
        if (!value.empty()) found.insert(value);
    }
    return found;
}

void SqlConnection::setCoordinateColumns(const std::string& recipe, const std::vector<std::u16string>& names) {
    // The recipe is told how many names were given; the names are matched against the columns read
    // at open, so this belongs after open.
    convertor.setRecipe(recipe, uint32_t(names.size()));
    coordColumn = matchCoordinateColumns(columns, names);
}

int32_t SqlConnection::supportedMeanings() const { return styles::MeaningIcon | styles::MeaningMark; }

void SqlConnection::setStyles(const styles::StyleList& list, const std::u16string& styleColumnName) {
    styles().assign(list);
    // An empty column name keeps the style column chosen before.
    if (!styleColumnName.empty()) styleCol = columnIndex(styleColumnName);
}

void SqlConnection::buildDistinctStyles(styles::StyleList& list, const std::u16string& column, int32_t limit,
                                        int32_t meaning, bool& complete) {
    resetStyles(list, meaning, complete);
    // A limit of zero or less leaves list as resetStyles made it, with no query.
    if (limit <= 0) return;
    addValueStyles(list, distinctValues(column, limit + 1, meaning), limit, meaning, complete);
}

bool SqlConnection::startRows() {
    std::vector<std::u16string> list;
    // The select list follows columns in order, so value i of a row belongs to columnNames()[i].
    for (const std::u16string& column : columns) list.push_back(quoted(column));
    std::u16string sql = u"SELECT " + zarn::join(list, u", ") + u" FROM " + tableSql;
    QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connectionName), false);
    // SQLite: the rows are read from the driver's own connection, value by
    // value, without the driver's variants (the same texts, much less work
    // per row). A statement steps forward only and keeps no rows.
    if (sqlite3* handle = qtDriver == "QSQLITE" ? SqliteRows::handleOf(db) : nullptr) {
        direct = std::make_unique<SqliteRows>(handle);
        if (direct->prepare(sql)) return true;
        failDirect(QObject::tr("Unable to execute statement"));
        direct.reset();
        // Marking the rows ended keeps readRow from trying to start them again.
        rowsEnded = true;
        return false;
    }
    query = std::make_unique<QSqlQuery>(db);
    // Forward-only: rows are fetched as they are read, not kept.
    query->setForwardOnly(true);
    query->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (query->exec(qt(sql))) return true;
    failQuery(query->lastError());
    query.reset();
    rowsEnded = true;
    return false;
}

// Reads the next row's values into `values`; false at the end or on a
// failure (failed() tells).
bool SqlConnection::fetchRow(std::vector<std::u16string>& values, bool& anyBinary) {
    anyBinary = false;
    // The vector keeps one string per column, reused from row to row.
    values.resize(columns.size());
    if (direct) {
        if (!direct->next()) {
            if (direct->failed()) failDirect(QObject::tr("Unable to fetch row"));
            // Dropping the source at the end, or on a failure, closes the statement as soon as the
            // rows run out.
            direct.reset();
            return false;
        }
        anyBinary = direct->rowTexts(values);
        return true;
    }
    if (!query->next()) {
        // next() false with no valid error is a normal end of rows, not a failure.
        if (query->lastError().isValid()) failQuery(query->lastError());
        query.reset();
        return false;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        bool binary = false;
        valueText(query->value(int(i)), binary, values[i]);
        anyBinary = anyBinary || binary;
    }
    return true;
}

bool SqlConnection::readRow(SourceRow& row) {
    // The strings of the previous row are overwritten in place, which keeps
    // their memory from row to row.
    row.marks = 0;
    bool anyBinary = false;
    // On the first call after open, neither query nor direct exists, so startRows creates the
    // source and fetchRow reads its first row; after the end or a failure every later call returns
    // false at once.
    if (rowsEnded || readFailed || (!query && !direct && (!isOpen() || !startRows())) ||
        !fetchRow(row.values, anyBinary)) {
        rowsEnded = true;
        row.values.clear();
        return false;
    }
    // Row numbers start at 1 after each open.
    row.number = ++rowNumber;
    if (anyBinary) row.marks |= rowHasBinary;
    return true;
}

void SqlConnection::makeRecord(const SourceRow& row, Record& record) {
    record.clear();
    // The warning is added before the position check, so a binary value is counted even in a row
    // that then adds no object.
    if (row.marks & rowHasBinary) sourceWarnings.add("Binary (BLOB) values read as empty values", row.number);
    magma::MpvBase<int32_t> element = rowElement(styleList(), row.values, styleCol);
    magma::TmPoint<int32_t> at;
    const char* reason = nullptr;
    // A row without a position adds no object but keeps its number; the warning carries its values
    // joined by commas.
    if (!convertRowPosition(convertor, coordColumn, row.values, at, reason)) {
        sourceWarnings.add(reason, row.number, zarn::join(row.values, u","));
        return;
    }
    element.setPoint(at);
    addRowObject(record, element, row.values, texts, markCol, sourceWarnings, row.number);
}

bool SqlConnection::next() {
    // Cleared first, so a false return leaves no record from the row before.
    current.clear();
    if (!readRow(row)) return false;
    makeRecord(row, current);
    return true;
}

std::u16string SqlConnection::valueText(const QVariant& value, bool& binary) {
    std::u16string text;
    valueText(value, binary, text);
    return text;
}

void SqlConnection::valueText(const QVariant& value, bool& binary, std::u16string& out) {
    binary = false;
    // A NULL is the empty text and is not marked binary.
    if (value.isNull()) {
        out.clear();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        binary = true;
        out.clear();
        return;
    case QMetaType::Double:
        decimalText(value.toDouble(), out);
        return;
    case QMetaType::Float:
        decimalText(value.toFloat(), out);
        return;
    case QMetaType::QString: {
        // The variant's own string: no converted copy.
        const QString* text = static_cast<const QString*>(value.constData());
        out.assign(reinterpret_cast<const char16_t*>(text->utf16()), size_t(text->size()));
        return;
    }
    default: {
        // Other types take Qt's own text, e.g. an integer 42 gives "42", and exact numbers keep
        // the database's digits through the high-precision policy set on the queries.
        QString text = value.toString();
        out.assign(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        return;
    }
    }
}

}  // namespace tobrin

#pragma once
// The open string of an SQL source: six fields separated by ",", empty
// fields kept, in this order: database name (a SQLite file's path), user
// name, host name (a name, or a folder holding the server's socket), port,
// password, table name. Empty user, host, port and password leave the choice
// to the database client (for PostgreSQL: its defaults and its password file).
#include <string>
#include <vector>

namespace tobrin {

class SqlOpenString {
public:
    enum Field { Database, User, Host, Port, Password, Table, FieldCount };

    // False when the text has fewer than six fields.
    bool parse(const std::u16string& text);
    const std::u16string& field(Field which) const { return fields[size_t(which)]; }

    // "Database: x;User Name: y;Host Name: z;Table: t" from the non-empty
    // fields; a title longer than 60 characters breaks after every ";". Port
    // and password are never shown.
    static std::u16string title(const std::u16string& text);
    // The same text with the password field emptied (field count unchanged).
    static std::u16string withoutPassword(const std::u16string& text);

private:
    std::vector<std::u16string> fields = std::vector<std::u16string>(FieldCount);
};

}  // namespace tobrin

/*
 * Takes apart the comma-separated open string of an SQL source, with one splitter used by all
 * three operations. A comma always ends a field, since nothing escapes it. parse keeps the first
 * six fields, title builds a display line from the non-empty fields, and withoutPassword rebuilds
 * the text with the password field emptied.
 */
#include "tobrin/SqlOpenString.h"

#include <QObject>

#include "zarn/text.h"

namespace tobrin {

namespace {

// For n commas this gives n+1 parts, with empty parts kept. For example, "a,,b" gives
// {"a","","b"}, and an empty text gives one empty part.
std::vector<std::u16string> splitFields(const std::u16string& text) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(u',', start);
        parts.push_back(text.substr(start, comma == std::u16string::npos ? comma : comma - start));
        if (comma == std::u16string::npos) return parts;
        start = comma + 1;
    }
}

// The search resumes after the inserted text, so a replacement that contains `from`, such as ";"
// to ";\n", does not loop.
void replaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

bool SqlOpenString::parse(const std::u16string& text) {
    std::vector<std::u16string> parts = splitFields(text);
    // Fields after the sixth are ignored. On failure the fields stay as they were.
    if (parts.size() < FieldCount) return false;
    fields.assign(parts.begin(), parts.begin() + FieldCount);
    return true;
}

std::u16string SqlOpenString::title(const std::u16string& text) {
    std::vector<std::u16string> parts = splitFields(text);
    // Short texts are padded with empty fields so that indexing up to Table stays in range.
    parts.resize(std::max<size_t>(parts.size(), FieldCount));
    struct Shown {
        Field field;
        const char* label;
    };
    const Shown shown[] = {{Database, "Database:"}, {User, "User Name:"}, {Host, "Host Name:"}, {Table, "Table:"}};
    std::u16string result;
    for (const Shown& s : shown) {
        const std::u16string& value = parts[size_t(s.field)];
        if (!value.empty()) result += QObject::tr(s.label).toStdU16String() + u" " + value + u";";
    }
    replaceAll(result, u";;", u";");
    // This drops the last ";". For example, "db,u,,,pw,t" gives "Database: db;User Name: u;Table:
    // t".
    if (!result.empty()) result.pop_back();
    if (result.size() > 60) replaceAll(result, u";", u";\n");
    return result;
}

std::u16string SqlOpenString::withoutPassword(const std::u16string& text) {
    std::vector<std::u16string> parts = splitFields(text);
    // A text with fewer than five fields, or with an empty password, comes back unchanged.
    // "d,u,h,5432,secret,t" becomes "d,u,h,5432,,t".
    if (parts.size() <= Password || parts[Password].empty()) return text;
    parts[Password].clear();
    return zarn::join(parts, u",");
}

}  // namespace tobrin

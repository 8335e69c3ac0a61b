#pragma once
// Counted problems met while a source is read: one entry per reason, with
// how many records it hit and the first of them (number and text). The
// importer reports each entry after loading as one "Warning: " line and one
// log record, so no record is ever left out without a word.
#include <cstdint>
#include <string>
#include <vector>

namespace import {

struct SourceWarning {
    std::string reason;         // a plain sentence without a full stop
    int64_t count = 0;          // records (or items) it hit
    int64_t firstRecord = -1;   // 1-based number of the first one; -1: none
    std::u16string firstText;   // the first one's text, shortened for display
    std::string unit = "record";  // what count counts (a noun, "s" makes it plural)
};

class SourceWarnings {
public:
    // Counts one more case of `reason`; the first case keeps its record
    // number and text. Texts longer than 80 characters are cut with "...".
    void add(const std::string& reason, int64_t record = -1, const std::u16string& text = {});
    // The same, counting items named `unit` (such as "field") in records.
    void add(const std::string& reason, const std::string& unit, int64_t record,
             const std::u16string& text);
    // A line without a count: something the reading decided that the user
    // should know (shown as the reason alone).
    void note(const std::string& text);
    // Adds `count` cases at once (a count known only at the end).
    void addCount(const std::string& reason, int64_t count, const std::string& unit = "record");
    // Appends every entry of another list (counts of the same reason add up).
    void merge(const SourceWarnings& other);
    const std::vector<SourceWarning>& entries() const { return list; }
    bool empty() const { return list.empty(); }
    void clear() { list.clear(); }
    // The line shown for one entry: "<reason>: <count> <unit>(s)[, the first
    // is record <n>[: <text>]]" ("[, the first is <text>]" for items without
    // a record number), or the reason alone for a note.
    static std::string describe(const SourceWarning& warning);

private:
    SourceWarning& entry(const std::string& reason);
    std::vector<SourceWarning> list;
};

}  // namespace import

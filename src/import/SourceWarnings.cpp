/*
 * Keeps one SourceWarning per reason, in the order each reason was first met. Every add path goes
 * through entry, which finds or appends the entry, and then raises its count. Only the first case
 * sets the sample record and text. describe turns one entry into its report line.
 */
#include "import/SourceWarnings.h"

#include "zarn/text.h"

namespace import {

namespace {
constexpr size_t shownText = 80;
}

SourceWarning& SourceWarnings::entry(const std::string& reason)
{
    // This is a linear search by reason, so entries stay in first-seen order.
    for (auto& warning : list)
        if (warning.reason == reason)
            return warning;
    list.push_back(SourceWarning{reason, 0, -1, {}});
    return list.back();
}

void SourceWarnings::add(const std::string& reason, int64_t record, const std::u16string& text)
{
    SourceWarning& warning = entry(reason);
    // Post-increment means the test sees the count before this case, so only the first case stores
    // its sample.
    if (warning.count++ == 0) {
        warning.firstRecord = record;
        // A 100-character text is stored as its first 80 characters plus "...", 83 in all.
        warning.firstText = text.size() > shownText ? text.substr(0, shownText) + u"..." : text;
    }
}

void SourceWarnings::add(const std::string& reason, const std::string& unit, int64_t record,
                         const std::u16string& text)
{
    // The unit is set on every call, so the last call's unit wins.
    entry(reason).unit = unit;
    add(reason, record, text);
}

void SourceWarnings::note(const std::string& text)
{
    // A note is an entry with count 0. A later add of the same reason turns it into a counted
    // line.
    entry(text);
}

void SourceWarnings::addCount(const std::string& reason, int64_t count, const std::string& unit)
{
    // A count of zero or below creates no entry. addCount never sets a first record or text.
    if (count > 0) {
        SourceWarning& warning = entry(reason);
        warning.unit = unit;
        warning.count += count;
    }
}

void SourceWarnings::merge(const SourceWarnings& other)
{
    for (const auto& warning : other.list) {
        SourceWarning& mine = entry(warning.reason);
        // The other list's sample is taken only when this entry has none yet.
        if (mine.count == 0) {
            mine.firstRecord = warning.firstRecord;
            mine.firstText = warning.firstText;
            mine.unit = warning.unit;
        }
        mine.count += warning.count;
    }
}

std::string SourceWarnings::describe(const SourceWarning& warning)
{
    if (warning.count == 0)
        return warning.reason;
    std::string text = warning.reason + ": " + std::to_string(warning.count) + " " + warning.unit +
                       (warning.count == 1 ? "" : "s");
    if (warning.firstRecord >= 0) {
        text += ", the first is record " + std::to_string(warning.firstRecord);
        if (!warning.firstText.empty())
            text += ": " + zarn::toNarrow(warning.firstText);
    } else if (!warning.firstText.empty()) {
        text += ", the first is " + zarn::toNarrow(warning.firstText);
    }
    return text;
}

}  // namespace import

#include "import/SourceWarnings.h"

#include "zarn/text.h"

namespace import {

namespace {
constexpr size_t shownText = 80;
}

SourceWarning& SourceWarnings::entry(const std::string& reason)
{
    for (auto& warning : list)
        if (warning.reason == reason)
            return warning;
    list.push_back(SourceWarning{reason, 0, -1, {}});
    return list.back();
}

void SourceWarnings::add(const std::string& reason, int64_t record, const std::u16string& text)
{
    SourceWarning& warning = entry(reason);
    if (warning.count++ == 0) {
        warning.firstRecord = record;
        warning.firstText = text.size() > shownText ? text.substr(0, shownText) + u"..." : text;
    }
}

void SourceWarnings::addCount(const std::string& reason, int64_t count)
{
    if (count > 0)
        entry(reason).count += count;
}

void SourceWarnings::merge(const SourceWarnings& other)
{
    for (const auto& warning : other.list) {
        SourceWarning& mine = entry(warning.reason);
        if (mine.count == 0) {
            mine.firstRecord = warning.firstRecord;
            mine.firstText = warning.firstText;
        }
        mine.count += warning.count;
    }
}

std::string SourceWarnings::describe(const SourceWarning& warning)
{
    std::string text = warning.reason + ": " + std::to_string(warning.count) +
                       (warning.count == 1 ? " record" : " records");
    if (warning.firstRecord >= 0) {
        text += ", the first is record " + std::to_string(warning.firstRecord);
        if (!warning.firstText.empty())
            text += ": " + zarn::toNarrow(warning.firstText);
    }
    return text;
}

}  // namespace import

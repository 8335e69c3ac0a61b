/*
 * Holds the shared part of the parser base: column names kept in fixed zero-padded arrays,
 * resetting state on close and per record, merging file notes by reason, and opening the source
 * file without letting an exception out. Concrete parsers call clearRecord at the start of next,
 * finishPart once per part, and openSourceFile from open, whose failure path leaves the parser
 * closed with its error text set.
 */
#include "meatparser/MeatParser.h"

#include <algorithm>

#include "filedriver/FileDriver.h"
#include "styles/ImportStyle.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace meatparser {

ParserColumn::ParserColumn(std::u16string_view columnName, int32_t columnType, int32_t columnWidth,
                           int32_t columnDecimals)
    : type(columnType), width(columnWidth), decimals(columnDecimals)
{
    setName(columnName);
}

std::u16string_view ParserColumn::nameText() const
{
    // Stops at the first NUL or at the capacity, since a name of exactly 32 characters has no
    // terminator in the array.
    size_t n = 0;
    while (n < nameCapacity && name[n] != 0)
        ++n;
    return std::u16string_view(name, n);
}

void ParserColumn::setName(std::u16string_view columnName)
{
    // Zero-filling first wipes any longer earlier name; a 40-character name keeps its first 32, so
    // findColumn with the full 40 characters returns -1.
    std::fill(std::begin(name), std::end(name), u'\0');
    size_t n = std::min(columnName.size(), nameCapacity);
    std::copy_n(columnName.begin(), n, name);
}

MeatParser::MeatParser() = default;

MeatParser::~MeatParser() = default;

void MeatParser::close()
{
    style_.reset();
    parts_.clear();
    values_.clear();
    columns_.clear();
    properties_.clear();
    error_.clear();
    count_ = -1;
    kinds_ = 0;
    recordNotes_.clear();
    fileNotes_.clear();
    leftOut_ = false;
}

std::string MeatParser::property(int32_t which) const
{
    if (which == PropertyCount)
        return count_ < 0 ? std::string() : std::to_string(count_);
    if (which == PropertyKinds) {
        static const struct {
            uint32_t kind;
            const char* name;
        } names[] = {{ParserKindIcon, "icon"}, {ParserKindLine, "line"}, {ParserKindArea, "area"},
                     {ParserKindText, "text"}};
        std::string list;
        // The order comes from the table, not from the order met: kinds_ 3, a line met before an
        // icon, still gives "icon|line".
        for (const auto& n : names) {
            if (!(kinds_ & n.kind))
                continue;
            if (!list.empty())
                list += '|';
            list += n.name;
        }
        return list;
    }
    return std::string();
}

bool MeatParser::setProperty(int32_t, const std::string&)
{
    return false;
}

int32_t MeatParser::findColumn(const std::u16string& name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].nameText() == name)
            return static_cast<int32_t>(i);
    return -1;
}

void MeatParser::clearRecord()
{
    parts_.clear();
    values_.clear();
    recordNotes_.clear();
    leftOut_ = false;
}

void MeatParser::finishPart(MeatPart& part, bool vertexFailed)
{
    if (vertexFailed)
        noteRecord(noteVertexFailed, "part");
    else if (!part.empty())
        parts_.push_back(std::move(part));
    // After the move the vector is valid but its contents are unspecified, so clear makes it
    // certainly empty for the next part.
    part.clear();
}

void MeatParser::noteFile(std::string reason, int64_t count)
{
    // Notes with the same reason are merged by adding their counts, and reasons keep the order in
    // which they first appeared.
    for (FileNote& note : fileNotes_) {
        if (note.reason == reason) {
            note.count += count;
            return;
        }
    }
    fileNotes_.push_back(FileNote{std::move(reason), count});
}

bool MeatParser::openSourceFile(const std::u16string& path,
                                std::unique_ptr<filedriver::FileDriver>& stream)
{
    try {
        stream = std::make_unique<filedriver::FileDriver>(path, filedriver::OpenRead);
        return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
    // close comes before the message because close empties error_.
    close();
    error_ = "Can't open file '" + zarn::toNarrow(path) + "'.";
    return false;
}

}  // namespace meatparser

/*
 * Lists the JPEG files of a folder at open and turns each into one record as next reaches it: the
 * link in values_[0], the camera text in values_[1], and one part holding one point.
 * FileByteSource lets the EXIF segment scanner read a FileDriver by offset; readPicture opens the
 * picture, has its EXIF block put into the buffer block, parses the tags and fills the current
 * record. A failure while reading a picture is logged in next and leaves the record with its link,
 * an empty camera and no position. rewind rebuilds the two columns and an empty record, and open
 * ends by calling it.
 */
#include "meatparser/ExifParser.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "meatparser/exif/ExifTags.h"
#include "meatparser/exif/JpegSegments.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace meatparser_private {

namespace {

constexpr std::u16string_view linkPrefix = u"#mm:img:";
constexpr std::u16string_view trailingBlanks = u" \t\r\n";

class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(filedriver::FileDriver& opened) : file(opened) {}
    // A negative size from the driver is reported as 0.
    uint64_t size() override { return uint64_t(std::max(file.size(), 0)); }
    uint32_t readAt(uint64_t offset, void* buffer, uint32_t length) override
    {
        // The driver takes a 32-bit offset, so an offset beyond INT32_MAX reads 0 bytes.
        if (offset > uint64_t(INT32_MAX))
            return 0;
        return file.readAt(int32_t(offset), buffer, length);
    }

private:
    filedriver::FileDriver& file;
};

// Blanks trimmed at both ends, separators made this platform's, and a
// trailing separator; empty for a blank path (not the root folder).
std::u16string folderPath(const std::u16string& path)
{
    size_t first = path.find_first_not_of(u' ');
    // An empty or all-space path gives an empty folder, which open rejects.
    if (first == path.npos)
        return {};
    return zarn::normalizeFolder(zarn::toBackslashes(path.substr(first)), true);
}

std::u16string cameraText(const PhotoTags& tags)
{
    // e.g. make "AB " and model "X1\t" give "AB - X1"; with both empty the text is " - ".
    return zarn::trimRight(zarn::toWide(tags.make), trailingBlanks) + u" - " +
           zarn::trimRight(zarn::toWide(tags.model), trailingBlanks);
}

}  // namespace

ExifParser::~ExifParser()
{
    ExifParser::close();
}

bool ExifParser::open(const std::u16string& path)
{
    close();
    std::u16string folder = folderPath(path);
    try {
        if (folder.empty() || !filedriver::exists(folder, true)) {
            error_ = "Can't open file '" + zarn::toNarrow(path) + "'.";
            return false;
        }
        // Errors while listing are logged and reported as the same open failure as a missing
        // folder.
        paths = filedriver::findRegularFiles(folder, u"jpg,jpeg");
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        close();
        error_ = "Can't open file '" + zarn::toNarrow(path) + "'.";
        return false;
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        close();
        error_ = "Can't open file '" + zarn::toNarrow(path) + "'.";
        return false;
    }
    // Code-unit order of the full paths, whatever order the folder lists.
    std::sort(paths.begin(), paths.end());
    // Capped at INT32_MAX because records are indexed by int32_t.
    count_ = int32_t(std::min<size_t>(paths.size(), INT32_MAX));
    setKind(meatparser::ParserKindIcon, 0);
    return rewind();
}

void ExifParser::close()
{
    MeatParser::close();
    paths.clear();
    block.clear();
    read = 0;
}

bool ExifParser::rewind()
{
    read = 0;
    columns_.clear();
    columns_.emplace_back(u"multimedia");
    columns_.emplace_back(u"camera");
    // The point starts as MeatPoint::none() and stays so unless a picture's tags are read.
    parts_.assign(1, meatparser::MeatPart(1, meatparser::MeatPoint::none()));
    values_.assign(2, std::u16string());
    return true;
}

bool ExifParser::next()
{
    if (read >= count_) {
        clearRecord();
        return false;
    }
    const std::u16string& path = paths[size_t(read)];
    values_.assign(2, std::u16string());
    values_[0] = std::u16string(linkPrefix) + path;
    parts_.assign(1, meatparser::MeatPart(1, meatparser::MeatPoint::none()));
    // Every failure of the picture is logged and swallowed, so the record is still returned.
    try {
        readPicture(path);
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    } catch (...) {
        ZARN_LOG_CAUGHT(zarn::caughtAny, "N/A");
    }
    ++read;
    // With count_ 2, the second call returns false although it gave a record.
    return read < count_;
}

// Fills the camera and the position of the current record; on any failure
// they keep their empty values.
void ExifParser::readPicture(const std::u16string& path)
{
    filedriver::FileDriver file;
    try {
        // Only a zarn::exception from opening is caught here; other exceptions reach next.
        file.open(path, filedriver::OpenRead);
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return;
    }
    FileByteSource source(file);
    // block is reused from picture to picture; it holds the EXIF block when the scan gives Exif.
    JpegScan scan = findExifSegment(source, block);
    // The file is closed before parsing, since the tags are read from block.
    file.close();
    if (scan == JpegScan::Unreadable) {
        zarn::logger().error("JHead Error: Can't read JPEG sections");
        return;
    }
    PhotoTags tags;
    // A scan result other than Exif or Unreadable leaves tags default-constructed, so the camera
    // becomes " - ".
    if (scan == JpegScan::Exif) {
        ExifMessages messages;
        tags = readExifTags(block.data(), block.size(), messages);
        for (const std::string& message : messages.corrupt)
            zarn::logger().warning("JHead: %ls", zarn::toWide(message).c_str());
        // The throw comes after the warnings are logged and before the camera and position are
        // set; next logs it.
        if (!messages.fatal.empty())
            ZARN_THROW("JHead Error : %s", messages.fatal.c_str());
    }
    values_[1] = cameraText(tags);
    parts_[0][0] = tags.position;
}

bool ExifParser::provides(int32_t aspect) const
{
    return aspect == meatparser::AspectColumns || aspect == meatparser::AspectGeometry ||
           aspect == meatparser::AspectValues;
}

}  // namespace meatparser_private

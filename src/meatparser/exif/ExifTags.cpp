/*
 * Pulls the camera make and model and the GPS position out of one EXIF block with libexif,
 * collecting what libexif reports on the way. readExifTags routes libexif's log messages into the
 * caller's ExifMessages through recordMessage. It loads the block as it stands and stops early
 * once a fatal message is recorded. Make and model come from IFD0 through asciiText. Each
 * coordinate goes through coordinate, which decodes three rationals, converts them with
 * arcMilliseconds and applies the sign from the reference letter.
 */
#include "meatparser/exif/ExifTags.h"

#include <libexif/exif-data.h>
#include <libexif/exif-log.h>
#include <libexif/exif-utils.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace meatparser_private {

namespace {

// Limits in milliseconds of arc: 90 degrees is 324,000,000 and 180 degrees is 648,000,000, both
// well inside int32_t.
constexpr int32_t maxLatitude = 90 * 3600000;
constexpr int32_t maxLongitude = 180 * 3600000;

// libexif calls this from C code: nothing may escape from here.
void recordMessage(ExifLog*, ExifLogCode code, const char*, const char* format, va_list args,
                   void* data) noexcept
{
    // Debug messages are dropped before any formatting is done.
    if (code == EXIF_LOG_CODE_DEBUG)
        return;
    // Growing the vector or assigning the string can throw std::bad_alloc, and an exception must
    // not unwind through libexif's C frames.
    try {
        auto& messages = *static_cast<ExifMessages*>(data);
        char text[512];
        // A message longer than 511 characters is cut short; vsnprintf always NUL-terminates the
        // buffer.
        std::vsnprintf(text, sizeof text, format, args);
        if (code != EXIF_LOG_CODE_NO_MEMORY)
            messages.corrupt.emplace_back(text);
        else if (messages.fatal.empty())
            messages.fatal = text;
    } catch (...) {
        // Out of memory while recording a message: the message is lost.
    }
}

// Deleters that let unique_ptr release the reference held on each libexif object.
struct ExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct ExifLogFree {
    void operator()(ExifLog* log) const { exif_log_unref(log); }
};

// The ASCII bytes of an entry up to its first NUL.
std::string asciiText(ExifContent* directory, ExifTag tag)
{
    std::string text;
    ExifEntry* entry = directory ? exif_content_get_entry(directory, tag) : nullptr;
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_ASCII)
        return text;
    // Stops at the entry's size or its first NUL, whichever comes first; bytes of 0x80 and above
    // are skipped rather than replaced.
    for (unsigned i = 0; i < entry->size && entry->data[i] != 0; ++i)
        if (entry->data[i] < 0x80)
            text += char(entry->data[i]);
    return text;
}

// The reference letter of a coordinate, 0 when there is none.
char referenceLetter(ExifContent* gps, ExifTag tag)
{
    ExifEntry* entry = exif_content_get_entry(gps, tag);
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_ASCII || entry->size < 1)
        return 0;
    return char(entry->data[0]);
}

// One coordinate with its sign, or false when it is unusable.
bool coordinate(ExifContent* gps, ExifTag valueTag, ExifTag referenceTag, ExifByteOrder order,
                char positive, char negative, int32_t limit, int32_t& milliseconds)
{
    ExifEntry* entry = exif_content_get_entry(gps, valueTag);
    // Each rational is two 32-bit words, so three components need at least 24 bytes of data.
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_RATIONAL || entry->components != 3 ||
        entry->size < 3 * sizeof(uint32_t) * 2)
        return false;
    GpsRational dms[3];
    for (int i = 0; i < 3; ++i) {
        // The rationals lie 8 bytes apart and are decoded in the block's own byte order.
        ExifRational r = exif_get_rational(entry->data + 8 * i, order);
        dms[i] = {r.numerator, r.denominator};
    }
    if (!arcMilliseconds(dms, limit, milliseconds))
        return false;
    char reference = referenceLetter(gps, referenceTag);
    // Accepts either case; a missing reference letter (0) matches neither sign, so the coordinate
    // is rejected.
    auto is = [reference](char upper) { return reference == upper || reference == upper + ('a' - 'A'); };
    if (is(negative))
        milliseconds = -milliseconds;
    else if (!is(positive))
        return false;
    return true;
}

}  // namespace

bool arcMilliseconds(const GpsRational (&dms)[3], int32_t limit, int32_t& milliseconds)
{
    using Wide = unsigned __int128;
    const Wide scale[3] = {3600000, 60000, 1000};
    Wide denominator = 1;
    // Multiplies all three denominators, at most 2^96, which a 128-bit integer holds exactly.
    for (const GpsRational& r : dms) {
        if (r.denominator == 0)
            return false;
        denominator *= r.denominator;
    }
    Wide numerator = 0;
    // Each term is scaled onto the common denominator, at most about 2^118, so the sum stays
    // exact.
    for (int i = 0; i < 3; ++i)
        numerator += dms[i].numerator * scale[i] * (denominator / dms[i].denominator);
    // Rounds half up; for example {0/1, 0/1, 1/2000} gives numerator 1000 over 2000, which is 0.5
    // ms, and rounds to 1.
    Wide rounded = (2 * numerator + denominator) / (2 * denominator);
    if (rounded > Wide(limit))
        return false;
    milliseconds = int32_t(rounded);
    return true;
}

PhotoTags readExifTags(const uint8_t* block, size_t length, ExifMessages& messages)
{
    PhotoTags tags;
    std::unique_ptr<ExifLog, ExifLogFree> log(exif_log_new());
    std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
    if (!log || !data) {
        messages.fatal = "Could not allocate the EXIF reader.";
        return tags;
    }
    exif_log_set_func(log.get(), recordMessage, &messages);
    exif_data_log(data.get(), log.get());
    // The block is read as it stands: no tags added or corrected.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), block, unsigned(length));
    // When an allocation inside libexif failed, no tag is read, not even make and model.
    if (!messages.fatal.empty())
        return tags;

    // asciiText accepts a null directory, so a block without IFD0 simply yields empty strings.
    ExifContent* ifd0 = data->ifd[EXIF_IFD_0];
    tags.make = asciiText(ifd0, EXIF_TAG_MAKE);
    tags.model = asciiText(ifd0, EXIF_TAG_MODEL);

    ExifContent* gps = data->ifd[EXIF_IFD_GPS];
    if (!gps)
        return tags;
    ExifByteOrder order = exif_data_get_byte_order(data.get());
    // Latitude is read first; if it fails, longitude is not read at all and position stays none.
    int32_t latitude = 0, longitude = 0;
    // libexif defines the GPS tags as plain numbers.
    if (coordinate(gps, ExifTag(EXIF_TAG_GPS_LATITUDE), ExifTag(EXIF_TAG_GPS_LATITUDE_REF), order,
                   'N', 'S', maxLatitude, latitude) &&
        coordinate(gps, ExifTag(EXIF_TAG_GPS_LONGITUDE), ExifTag(EXIF_TAG_GPS_LONGITUDE_REF), order,
                   'E', 'W', maxLongitude, longitude))
        tags.position = {longitude, latitude};
    return tags;
}

}  // namespace meatparser_private

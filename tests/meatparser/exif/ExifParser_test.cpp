// Photograph folders: positions and cameras against exiftool's reading of
// the same files, hostile files, the folder listing and its order, and the
// log lines of unreadable pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "support/ExifFiles.h"
#include "meatparser/ExifParser.h"
#include "meatparser/exif/ExifTags.h"
#include "meatparser/exif/JpegSegments.h"
#include "support/TestFiles.h"
#include "zarn/text.h"

using exif_files::ExifBlock;
using meatparser::MeatPoint;
using meatparser_private::ExifParser;
using testing_support::TempDir;

namespace {

// The trailing slash lets file names be appended directly, and the expected links below are built
// from this same prefix.
const std::string photos = std::string(TOBRIN_FIXTURES) + "/photos/";

// The records of a folder: link, camera and point of each.
struct Photo {
    std::u16string link;
    std::u16string camera;
    MeatPoint at;
};

// Collects every record of the folder with a fresh parser. A record must hold exactly two values
// (link and camera) and one part with one point. Otherwise reading stops, so a malformed record is
// never indexed out of range. The number of records collected must equal the count reported by
// open.
std::vector<Photo> readFolder(const std::u16string& folder)
{
    ExifParser parser;
    std::vector<Photo> out;
    EXPECT_TRUE(parser.open(folder)) << parser.lastError();
    // An empty folder gives no records, so next is not called at all.
    if (parser.count() == 0)
        return out;
    bool more = true;
    while (more) {
        // next tells whether more records follow, so the record it has just filled is still taken
        // when it returns false.
        more = parser.next();
        EXPECT_EQ(parser.values().size(), 2u);
        EXPECT_EQ(parser.parts().size(), 1u);
        if (parser.values().size() != 2 || parser.parts().size() != 1 || parser.parts()[0].size() != 1)
            break;
        out.push_back({parser.values()[0], parser.values()[1], parser.parts()[0][0]});
    }
    EXPECT_EQ(out.size(), size_t(parser.count()));
    return out;
}

// The flat objects of exiftool's -j output: key -> text of the value.
std::vector<std::map<std::string, std::string>> readJson(const std::string& text)
{
    std::vector<std::map<std::string, std::string>> objects;
    size_t i = 0;
    auto skip = [&] { while (i < text.size() && std::isspace((unsigned char)text[i])) ++i; };
    // Reads a quoted string whose opening quote is at i. A backslash makes the next character
    // literal and is not decoded further. i ends just past the closing quote.
    auto string = [&] {
        std::string s;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\')
                ++i;
            s += text[i];
        }
        ++i;
        return s;
    };
    // Each opening brace starts a new object. Values are kept as flat text.
    while ((i = text.find('{', i)) != text.npos) {
        std::map<std::string, std::string> object;
        ++i;
        for (skip(); i < text.size() && text[i] == '"'; skip()) {
            std::string key = string();
            skip();
            ++i;  // ':'
            skip();
            std::string value;
            if (text[i] == '"') {
                value = string();
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '}' && !std::isspace((unsigned char)text[i]))
                    value += text[i++];
            }
            // A repeated key keeps its last value.
            object[key] = value;
            skip();
            if (text[i] == ',')
                ++i;
        }
        objects.push_back(object);
    }
    return objects;
}

// Degrees times 3600000, rounded to nearest: 50.0866667 degrees gives 180312000.
int32_t arcMs(const std::string& degrees)
{
    return int32_t(std::llround(std::strtod(degrees.c_str(), nullptr) * 3600000.0));
}

std::string write(const TempDir& dir, const std::string& name, const std::string& bytes)
{
    testing_support::writeAll(dir.file(name), bytes);
    return dir.file(name);
}

// The one record of a folder holding one file with these bytes.
Photo readOne(const std::string& bytes)
{
    // Each call uses its own temporary folder, so the folder holds only this file.
    TempDir dir;
    write(dir, "photo.jpg", bytes);
    std::vector<Photo> all = readFolder(dir.folder());
    EXPECT_EQ(all.size(), 1u);
    // When no record was read, a default Photo is returned so the caller can still compare its
    // fields.
    return all.empty() ? Photo{} : all[0];
}

}  // namespace

// The reference file holds exiftool's JSON for the ten fixture photos, in the order the parser
// lists them. Links, cameras and positions are compared photo by photo. Eight photos carry a GPS
// position, and the rest must have no point.
TEST(ExifParser, PositionsAndCamerasEqualExiftoolsReading)
{
    auto reference = readJson(testing_support::readAll(std::string(TOBRIN_FIXTURES) + "/reference.json"));
    ASSERT_EQ(reference.size(), 10u);
    std::vector<Photo> read = readFolder(zarn::toWide(photos));
    ASSERT_EQ(read.size(), reference.size());
    int placed = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        auto& want = reference[i];
        SCOPED_TRACE(want["SourceFile"]);
        // A link is the "#mm:img:" prefix followed by the full path of the photo.
        EXPECT_EQ(read[i].link, u"#mm:img:" + zarn::toWide(photos + want["SourceFile"]));
        // The camera text is the make and the model joined by " - ".
        EXPECT_EQ(read[i].camera, zarn::toWide(want["EXIF:Make"] + " - " + want["EXIF:Model"]));
        if (want.count("Composite:GPSLatitude")) {
            // MeatPoint takes the longitude first, then the latitude, both in arc milliseconds.
            EXPECT_EQ(read[i].at, (MeatPoint{arcMs(want["Composite:GPSLongitude"]),
                                             arcMs(want["Composite:GPSLatitude"])}));
            ++placed;
        } else {
            EXPECT_TRUE(read[i].at.isNone());
        }
    }
    EXPECT_EQ(placed, 8);
    // 50 degrees 5 minutes 12 seconds north, 14 degrees 25 minutes east.
    EXPECT_EQ(read[8].link.substr(read[8].link.size() - 13), u"prague_ii.jpg");
    // 14 degrees 25 minutes is 14*3600000 + 25*60000 = 51900000. 50 degrees 5 minutes 12 seconds
    // is 180000000 + 300000 + 12000 = 180312000.
    EXPECT_EQ(read[8].at, (MeatPoint{51900000, 180312000}));
    EXPECT_EQ(read[8].camera, u"Fictive Optics - FX-1");
}

TEST(ExifParser, HostileFilesGiveNoPositionAndNoCrash)
{
    // Builds a JPEG whose GPS directory holds 50 degrees 5 minutes 12 seconds N and 14 degrees 25
    // minutes E, with a make in IFD0. change damages the block before it is encoded. The flag
    // given to ExifBlock varies among the cases, so both of its forms are covered.
    auto gpsBlock = [](bool big, auto change) {
        ExifBlock b(big);
        b.ifd0 = {b.ascii(0x010F, "Maker")};
        for (auto& t : b.coordinate(true, "N", 50, 5, {12, 1}))
            b.gps.push_back(t);
        for (auto& t : b.coordinate(false, "E", 14, 25, {0, 1}))
            b.gps.push_back(t);
        change(b);
        return exif_files::jpeg(b);
    };
    // Returns a change that replaces every GPS tag with this tag number by the given value. Tags 1
    // to 4 are the EXIF GPS latitude reference, latitude, longitude reference and longitude.
    auto setGps = [](uint16_t tag, exif_files::Tag value) {
        return [=](ExifBlock& b) {
            for (auto& t : b.gps)
                if (t.tag == tag)
                    t = value;
        };
    };
    // A default block used only to build replacement tags.
    ExifBlock le;
    std::string good = gpsBlock(false, [](ExifBlock&) {});
    // A bare EXIF segment with a position of its own. It is placed after damaged leading bytes,
    // and those files must still give no position.
    std::string exifSeg = exif_files::exifSegment([&] {
        ExifBlock b;
        b.gps = b.coordinate(true, "N", 1, 2, {3, 1});
        return b;
    }());
    // Every case must give one record with no position. The damage covers bad rationals and
    // references, out-of-range angles, misplaced tags, broken segment lengths, broken TIFF
    // headers, and files that are not JPEG.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"zero denominator", gpsBlock(false, setGps(2, le.rationals(2, {{50, 1}, {5, 0}, {12, 1}})))},
        {"all denominators zero", gpsBlock(true, setGps(4, ExifBlock(true).rationals(4, {{0, 0}, {0, 0}, {0, 0}})))},
        {"one component", gpsBlock(false, setGps(2, le.rationals(2, {{50, 1}})))},
        {"SRATIONAL", gpsBlock(false, setGps(2, le.rationals(2, {{50, 1}, {5, 1}, {12, 1}}, exif_files::SRational)))},
        {"reference X", gpsBlock(false, setGps(1, le.ascii(1, "X")))},
        {"empty reference", gpsBlock(false, setGps(3, le.ascii(3, "")))},
        {"reference as a number", gpsBlock(false, setGps(1, {1, exif_files::Byte, 2, std::string("N\0", 2)}))},
        {"no longitude reference", gpsBlock(false, [](ExifBlock& b) { b.gps.erase(b.gps.begin() + 2); })},
        {"no latitude", gpsBlock(true, [](ExifBlock& b) { b.gps.erase(b.gps.begin() + 1); })},
        {"91 degrees", gpsBlock(false, setGps(2, le.rationals(2, {{91, 1}, {0, 1}, {0, 1}})))},
        {"90 degrees and 60 minutes", gpsBlock(false, setGps(2, le.rationals(2, {{90, 1}, {60, 1}, {0, 1}})))},
        {"181 degrees", gpsBlock(false, setGps(4, le.rationals(4, {{181, 1}, {0, 1}, {0, 1}})))},
        {"huge numerators", gpsBlock(false, setGps(4, le.rationals(4, {{~0u, 1}, {~0u, 1}, {~0u, 1}})))},
        {"GPS tags only in the interoperability directory",
         gpsBlock(false, [](ExifBlock& b) { std::swap(b.gps, b.interop); })},
        {"truncated APP1", good.substr(0, good.size() / 2)},
        {"APP1 length past the end", exif_files::jpeg(std::string("\xFF\xE1\xFF\xF0", 4) + exifSeg.substr(4))},
        {"APP0 length past the end",
         std::string("\xFF\xD8\xFF\xE0\x7F\x00JFIF", 10) + exifSeg},
        {"segment length below two", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + exifSeg},
        {"EXIF after the start of scan",
         std::string("\xFF\xD8", 2) + exif_files::segment(0xDA, "x") + exifSeg + "\xFF\xD9"},
        {"EXIF header only", exif_files::jpeg(exif_files::segment(0xE1, std::string("Exif\0\0", 6)))},
        {"EXIF with a bad TIFF header", exif_files::jpeg(exif_files::segment(0xE1, std::string("Exif\0\0XX*\0", 10)))},
        {"IFD offset past the block",
         exif_files::jpeg(exif_files::segment(0xE1, std::string("Exif\0\0II*\0\xFF\xFF\0\0", 14)))},
        {"PNG named .jpg", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"empty file", ""},
        {"only the start of image", "\xFF\xD8"},
        {"fill bytes to the end", std::string("\xFF\xD8", 2) + std::string(100000, '\xFF')},
        {"endless empty segments", std::string("\xFF\xD8", 2) + [] {
             // Twenty thousand minimal segments of length two come before the EXIF segment, so a
             // segment walker has to survive a long run of them.
             std::string s;
             for (int i = 0; i < 20000; ++i)
                 s += std::string("\xFF\xE2\x00\x02", 4);
             return s;
         }() + exifSeg},
    };
    // readOne also checks that each damaged file still gives exactly one record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Photo p = readOne(c.bytes);
        EXPECT_TRUE(p.at.isNone());
    }
    // The same files read well without the damage.
    EXPECT_EQ(readOne(good).at, (MeatPoint{51900000, 180312000}));
    // The other form of ExifBlock gives the same point.
    EXPECT_EQ(readOne(gpsBlock(true, [](ExifBlock&) {})).at, (MeatPoint{51900000, 180312000}));
}

// Reference letters work in either case, and south and west negate the value. Camera texts lose
// trailing blanks, TAB, CR and LF, stop at a NUL and drop bytes outside ASCII. A make stored as a
// number leaves its side empty, so the camera reads " - ".
TEST(ExifParser, ReferencesAndCameraTexts)
{
    struct Case {
        const char* what;
        std::string latRef, lonRef;
        std::vector<exif_files::Tag> ifd0;
        MeatPoint want;
        std::u16string camera;
    };
    ExifBlock b;
    std::string nonAscii = "Caf\xC3\xA9 Optics";
    std::vector<Case> cases = {
        {"lower-case south and west", "s", "w", {}, {-51900000, -180312000}, u" - "},
        {"lower-case north and east", "n", "e", {}, {51900000, 180312000}, u" - "},
        {"blanks, TAB, CR and LF trailing",
         "N", "E", {b.ascii(0x010F, "Lens Co \t\r\n "), b.ascii(0x0110, "Z 1\t ")}, {51900000, 180312000},
         u"Lens Co - Z 1"},
        {"text after a NUL and bytes outside ASCII",
         "N", "E", {b.ascii(0x010F, std::string("Lens\0Hidden", 11)), b.ascii(0x0110, nonAscii)},
         {51900000, 180312000}, u"Lens - Caf Optics"},
        {"make as a number", "N", "E", {{0x010F, exif_files::Long, 1, b.u32(0x41414141)}}, {51900000, 180312000},
         u" - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExifBlock block;
        block.ifd0 = c.ifd0;
        // Every case has the same latitude and longitude numbers; only the reference letters and
        // IFD0 change.
        block.gps = block.coordinate(true, c.latRef, 50, 5, {12, 1});
        for (auto& t : block.coordinate(false, c.lonRef, 14, 25, {0, 1}))
            block.gps.push_back(t);
        Photo p = readOne(exif_files::jpeg(block));
        EXPECT_EQ(p.at, c.want);
        EXPECT_EQ(p.camera, c.camera);
    }
    // Make and Model are not taken from the GPS directory.
    ExifBlock elsewhere;
    // Tag 0x010F, the make tag used in IFD0 above, is placed in the GPS directory instead.
    elsewhere.gps = {elsewhere.ascii(0x010F, "Stray")};
    EXPECT_EQ(readOne(exif_files::jpeg(elsewhere)).camera, u" - ");
}

// arcMilliseconds turns degree, minute and second rationals into arc milliseconds, rounding half
// up. It fails on a zero denominator, on a result above the limit and on overflow. 101/2 degrees +
// 3/10 minute + 1/3 second is 181800000 + 18000 + 333 = 181818333. The limits are 90 and 180
// degrees in arc milliseconds, and 0.001 second past 90 degrees already fails.
TEST(ExifParser, ArcMillisecondsAreExactAndRoundedHalfUp)
{
    using meatparser_private::arcMilliseconds;
    using meatparser_private::GpsRational;
    struct Case {
        GpsRational dms[3];
        int32_t limit;
        bool ok;
        int32_t want;
    } cases[] = {
        {{{50, 1}, {5, 1}, {12, 1}}, 324000000, true, 180312000},
        {{{0, 1}, {0, 1}, {1, 2000}}, 324000000, true, 1},          // 0.5 ms rounds up
        {{{0, 1}, {0, 1}, {1, 2001}}, 324000000, true, 0},          // just below
        {{{0, 1}, {0, 1}, {4567, 1000}}, 324000000, true, 4567},
        {{{101, 2}, {3, 10}, {1, 3}}, 324000000, true, 181818333},  // 50.5 deg 0.3 min 1/3 s
        {{{90, 1}, {0, 1}, {0, 1}}, 324000000, true, 324000000},
        {{{90, 1}, {0, 1}, {1, 1000}}, 324000000, false, 0},
        {{{180, 1}, {0, 1}, {0, 1}}, 648000000, true, 648000000},
        {{{~0u, 1}, {~0u, 1}, {~0u, 1}}, 648000000, false, 0},
        {{{1, ~0u}, {1, ~0u}, {1, ~0u}}, 648000000, true, 0},
        {{{0, 0}, {0, 1}, {0, 1}}, 648000000, false, 0},
        {{{0, 1}, {0, 1}, {0, 0}}, 648000000, false, 0},
    };
    for (const Case& c : cases) {
        // -7 marks got as unset; it is compared only when the call succeeds.
        int32_t got = -7;
        EXPECT_EQ(arcMilliseconds(c.dms, c.limit, got), c.ok) << c.want;
        if (c.ok) {
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST(ExifParser, ListsRegularJpegFilesOfTheFolderInCodeUnitOrder)
{
    TempDir dir;
    std::string photo = testing_support::readAll(photos + "prague_ii.jpg");
    for (const char* name : {"b.jpg", "A.JPG", "c.Jpeg", "d.jpe", "e.jpg.txt", "\xEF\xBC\xA1.jpg",
                             "\xF0\x9F\x98\x80.jpg"})
        write(dir, name, photo);
    // A directory named like a picture must not be listed, and its contents must not be read.
    std::filesystem::create_directory(dir.file("sub.jpg"));
    write(dir, "sub.jpg/inner.jpg", photo);
    // A FIFO with a picture name is not a regular file and must not be listed.
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);

    std::vector<Photo> read = readFolder(dir.folder());
    std::vector<std::u16string> links;
    for (const Photo& p : read)
        links.push_back(p.link.substr(p.link.rfind(u'/') + 1));
    // U+1F600 is a surrogate pair (D83D DE00) and sorts before U+FF21,
    // although its UTF-8 bytes sort after.
    EXPECT_EQ(links, (std::vector<std::u16string>{u"A.JPG", u"b.jpg", u"c.Jpeg", u"\U0001F600.jpg",
                                                   u"\uFF21.jpg"}));
    for (const Photo& p : read)
        EXPECT_EQ(p.at, (MeatPoint{51900000, 180312000}));
}

TEST(ExifParser, OpenCloseAndTheFolderPath)
{
    TempDir dir;
    std::string photo = testing_support::readAll(photos + "prague_ii.jpg");
    write(dir, "one.jpg", photo);
    ExifParser parser;
    // Blanks around the path; backslashes are separators; a missing
    // trailing separator is added.
    std::string back = dir.path;
    std::replace(back.begin(), back.end(), '/', '\\');
    ASSERT_TRUE(parser.open(zarn::toWide("  " + back + "  ")));
    EXPECT_EQ(parser.property(meatparser::PropertyCount), "1");
    EXPECT_EQ(parser.property(meatparser::PropertyKinds), "icon");
    ASSERT_EQ(parser.columns().size(), 2u);
    EXPECT_EQ(parser.columns()[0].nameText(), u"multimedia");
    EXPECT_EQ(parser.columns()[1].nameText(), u"camera");
    EXPECT_TRUE(parser.provides(meatparser::AspectColumns));
    EXPECT_TRUE(parser.provides(meatparser::AspectGeometry));
    EXPECT_TRUE(parser.provides(meatparser::AspectValues));
    // The single record comes with next returning false, because no record follows, and its values
    // are still filled.
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.values()[0], zarn::toWide("#mm:img:" + dir.path + "/one.jpg"));
    // A further next leaves the values empty.
    EXPECT_FALSE(parser.next());
    EXPECT_TRUE(parser.values().empty());
    // rewind goes back to the first record, which can then be read again.
    EXPECT_TRUE(parser.rewind());
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.values()[1], u"Fictive Optics - FX-1");

    // A failed open sets lastError to the path as given and clears the count property.
    EXPECT_FALSE(parser.open(zarn::toWide(dir.file("missing"))));
    EXPECT_EQ(parser.lastError(), "Can't open file '" + dir.file("missing") + "'.");
    EXPECT_EQ(parser.property(meatparser::PropertyCount), "");
    EXPECT_FALSE(parser.open(zarn::toWide(dir.file("one.jpg"))));  // a file, not a folder
    // A path of blanks only fails, and the error quotes it with its blanks.
    EXPECT_FALSE(parser.open(u"  "));
    EXPECT_EQ(parser.lastError(), "Can't open file '  '.");

    TempDir empty;
    // An empty folder opens with a count of zero, unlike a failed open.
    ASSERT_TRUE(parser.open(empty.folder()));
    EXPECT_EQ(parser.count(), 0);
    EXPECT_FALSE(parser.next());
    // close resets the count to -1 and drops the columns.
    parser.close();
    EXPECT_EQ(parser.count(), -1);
    EXPECT_TRUE(parser.columns().empty());
}

// Each unreadable picture still gives a record with no point. The PNG gives an empty camera, the
// bad byte order gives " - ", and the locked file gives an empty camera. The failures must show up
// in the log.
TEST(ExifParser, UnreadablePicturesAreLoggedAndStillCount)
{
    TempDir dir;
    write(dir, "a_png.jpg", std::string("\x89PNG\r\n\x1A\n", 8));
    // A byte order that is neither "II" nor "MM".
    write(dir, "b_damaged.jpg",
          exif_files::jpeg(exif_files::segment(0xE1, std::string("Exif\0\0XX*\0\x08\0\0\0\0\0\0\0", 18))));
    write(dir, "c_locked.jpg", testing_support::readAll(photos + "prague_ii.jpg"));
    ::chmod(dir.file("c_locked.jpg").c_str(), 0);
    bool canReadLocked = ::access(dir.file("c_locked.jpg").c_str(), R_OK) == 0;  // root reads anyway
    testing_support::CapturedLog log(dir);
    std::vector<Photo> read = readFolder(dir.folder());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].camera, u"");
    EXPECT_TRUE(read[0].at.isNone());
    EXPECT_EQ(read[1].camera, u" - ");
    EXPECT_TRUE(read[1].at.isNone());
    // The locked file is checked only when it really could not be read.
    if (!canReadLocked) {
        EXPECT_EQ(read[2].camera, u"");
        EXPECT_TRUE(read[2].at.isNone());
    }
    std::string text = log.text();
    // Both messages must appear somewhere in the captured log.
    EXPECT_NE(text.find("JHead Error: Can't read JPEG sections"), text.npos) << text;
    EXPECT_NE(text.find("JHead: Unknown encoding."), text.npos) << text;
}

// Pictures as files: the reader chosen by extension, writing PNG files, bad
// files leaving an empty picture, and the built-in default icon.
#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "pictures/DefaultIcon.h"
#include "pictures/PicturePngWriter.h"
#include "pictures/PictureReader.h"
#include "zarn/exception.h"

using namespace picture_fixtures;
using pictures::PicturePixels;

namespace {

// Compares size, channel count and the raw sample bytes as a whole. Unlike a per-sample check, it
// also fails when a reader returns another channel layout or a buffer of another length.
bool samePixels(const PicturePixels& a, const PicturePixels& b) {
    return a.width == b.width && a.height == b.height && a.channels == b.channels && a.data == b.data;
}

}  // namespace

TEST(PictureFiles, WrittenPngReadsBackWithItsTexts) {
    TempFolder dir;
    PicturePixels source = pattern(21, 17);
    source.hotSpot = {true, 10, 16};
    source.shape = {true, 21, 17, 4};
    // Both the all-lower-case and the all-capital extension must go through the PNG reader. A
    // mixed-case one does not, as the next test shows.
    for (const char* name : {"icon.png", "ICON2.PNG"}) {
        SCOPED_TRACE(name);
        // The writer's constructor writes the file at once and the temporary is discarded. A write
        // failure throws here, before the reader runs, as the missing-folder case below shows.
        pictures::PicturePngWriter(dir.file(name), source);
        pictures::PictureReader reader(dir.file(name));
        EXPECT_TRUE(samePixels(source, reader.pixels()));
        // Hot spot and shape must come back from the file itself, not only the pixels, for both
        // names.
        EXPECT_TRUE(reader.pixels().hotSpot.present);
        EXPECT_EQ(reader.pixels().hotSpot.x, 10);
        EXPECT_TRUE(reader.pixels().shape.present);
        EXPECT_EQ(reader.pixels().shape.height, 17);
    }
}

TEST(PictureFiles, ExtensionChoosesTheReader) {
    TempFolder dir;
    PicturePixels icon = pattern(16, 16);
    Bytes ico = icoFile({{16, 16, 32, bmpEntry(icon, 32)}});
    Bytes png = pictures::PicturePngWriter::encode(icon);
    dir.write("a.ico", ico);
    dir.write("b.ICO", ico);
    dir.write("c.cur", ico);            // any other extension: ICO reader
    dir.write("d.png", png);
    dir.write("e.bmp", png);            // a PNG under another extension is not read
    dir.write("f.Png", png);            // mixed case is not "png": ICO reader
    dir.write("g.png", ico);            // an icon named .png: PNG reader refuses it
    struct Case {
        const char* name;
        bool read;
    } cases[] = {{"a.ico", true}, {"b.ICO", true}, {"c.cur", true},  {"d.png", true},
                 {"e.bmp", false}, {"f.Png", false}, {"g.png", false}};
    // Only d.png pairs a PNG extension with PNG bytes. PNG data under .bmp or .Png goes to the ICO
    // reader and is refused, and ICO data under .png is refused by the PNG reader.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictures::PictureReader reader(dir.file(c.name));
        // PictureReader never throws for these. A refused file shows only as an empty reader, with
        // width and height both 0.
        EXPECT_EQ(!reader.empty(), c.read);
        if (c.read) {
            EXPECT_TRUE(samePixels(icon, reader.pixels()));
        } else {
            EXPECT_EQ(reader.width(), 0);
            EXPECT_EQ(reader.height(), 0);
        }
    }
}

TEST(PictureFiles, BadFilesLeaveAnEmptyPicture) {
    TempFolder dir;
    Bytes png = pictures::PicturePngWriter::encode(pattern(30, 30));
    dir.write("empty.png", {});
    dir.write("empty.ico", {});
    dir.write("cut.png", Bytes(png.begin(), png.begin() + png.size() / 2));
    dir.write("text.ico", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    for (const char* name : {"missing.png", "missing.ico", "empty.png", "empty.ico", "cut.png",
                             "text.ico"}) {
        // The names cover a file that does not exist, zero-length files under both extensions, a
        // PNG cut in half and plain text under .ico. Each must leave PictureReader empty without
        // an exception escaping.
        SCOPED_TRACE(name);
        pictures::PictureReader reader(dir.file(name));
        EXPECT_TRUE(reader.empty());
        EXPECT_EQ(reader.width(), 0);
    }
    // The format readers themselves throw.
    EXPECT_THROW(pictures::PicturePngReader(dir.file("missing.png")), zarn::exception);
    // Unlike PictureReader, the format classes throw zarn::exception for a missing file, a cut PNG
    // and an empty ICO.
    EXPECT_THROW(pictures::PicturePngReader(dir.file("cut.png")), zarn::exception);
    EXPECT_THROW(pictures::PictureIcoReader(dir.file("empty.ico")), zarn::exception);
    // Writing into a folder that does not exist.
    EXPECT_THROW(pictures::PicturePngWriter(dir.file("no/such/folder/x.png"), pattern(2, 2)),
                 zarn::exception);
}

TEST(DefaultIcon, IsAPinOnATransparentGround) {
    const PicturePixels& icon = pictures::defaultIcon();
    ASSERT_EQ(icon.width, 48);
    ASSERT_EQ(icon.height, 48);
    ASSERT_EQ(icon.channels, 4);
    ASSERT_EQ(icon.data.size(), 48u * 48 * 4);
    // The four corners and a point low on the left edge must have alpha 0, which keeps the ground
    // around the pin transparent.
    for (auto [x, y] : {std::pair{0, 0}, {47, 0}, {0, 47}, {47, 47}, {4, 40}})
        EXPECT_EQ(icon.sample(x, y, 3), 0) << x << "," << y;
    EXPECT_EQ(icon.sample(24, 18, 3), 255);   // centre of the head: opaque white
    EXPECT_EQ(icon.sample(24, 18, 0), 255);
    EXPECT_EQ(icon.sample(24, 18, 1), 255);
    EXPECT_EQ(icon.sample(24, 28, 3), 255);   // body: opaque red
    EXPECT_GT(icon.sample(24, 28, 0), 150);
    EXPECT_LT(icon.sample(24, 28, 1), 100);
    EXPECT_TRUE(icon.hotSpot.present);
    // Two rows above the hot spot must have some alpha. The hot spot therefore lies just under
    // drawn pixels of the pin, not out on the transparent ground.
    EXPECT_GT(icon.sample(icon.hotSpot.x, icon.hotSpot.y - 2, 3), 0);  // the tip is drawn
    EXPECT_TRUE(icon.shape.present);
    EXPECT_EQ(icon.shape.width, 48);
}

TEST(DefaultIcon, WritesAndReadsBackUnchanged) {
    TempFolder dir;
    pictures::PicturePngWriter(dir.file("default.png"), pictures::defaultIcon());
    pictures::PictureReader reader(dir.file("default.png"));
    // The built-in icon must survive a PNG write and read byte for byte, and keep its hot spot
    // row.
    EXPECT_TRUE(samePixels(pictures::defaultIcon(), reader.pixels()));
    EXPECT_EQ(reader.pixels().hotSpot.y, pictures::defaultIcon().hotSpot.y);
}

TEST(PictureFiles, MarkPicturesAreLookedAtBeforeTheyAreReadWhole) {
    TempFolder dir;
    pictures::PicturePngWriter(dir.file("small.png"), pattern(8, 8));
    Bytes png;
    {
        std::vector<uint8_t> bytes;
        // A real small PNG is written and read first. The bytes handed back become the reference
        // content for every other case.
        ASSERT_EQ(pictures::readMarkPicture(dir.file("small.png"), bytes), pictures::MarkPicture::Read);
        png = bytes;
    }
    ASSERT_GT(png.size(), 8u);
    Bytes tooLarge = png;
    // One byte over maxMarkPictureBytes must be refused as TooLarge, while a file of exactly the
    // cap is read. Padding with zeros keeps the PNG signature, so only the size decides.
    tooLarge.resize(size_t(pictures::maxMarkPictureBytes) + 1, 0);
    Bytes atTheCap = png;
    atTheCap.resize(size_t(pictures::maxMarkPictureBytes), 0);
    Bytes notPng = png;
    // Changing the second byte breaks the 8-byte PNG signature, and a 7-byte file is too short to
    // hold it. Both must give NotPng.
    notPng[1] = 'Q';
    dir.write("large.png", tooLarge);
    dir.write("cap.png", atTheCap);
    dir.write("other.png", notPng);
    dir.write("short.png", Bytes(png.begin(), png.begin() + 7));

    struct Case {
        const char* name;
        pictures::MarkPicture result;
        size_t size;  // bytes handed back
    };
    const Case cases[] = {
        {"small.png", pictures::MarkPicture::Read, png.size()},
        {"cap.png", pictures::MarkPicture::Read, atTheCap.size()},
        {"large.png", pictures::MarkPicture::TooLarge, 0},
        {"other.png", pictures::MarkPicture::NotPng, 0},
        {"short.png", pictures::MarkPicture::NotPng, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer starts as three bytes of 1. On Read it must hold exactly the file's bytes,
        // and on any refusal it must be left empty.
        std::vector<uint8_t> bytes(3, 1);
        EXPECT_EQ(pictures::readMarkPicture(dir.file(c.name), bytes), c.result);
        EXPECT_EQ(bytes.size(), c.size);
    }
    std::vector<uint8_t> bytes;
    // A missing file is not reported through a MarkPicture result but as a zarn::exception.
    EXPECT_THROW(pictures::readMarkPicture(dir.file("missing.png"), bytes), zarn::exception);
}

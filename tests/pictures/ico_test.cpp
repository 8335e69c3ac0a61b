// ICO reading: BMP entries of 24 and 32 bits (with and without alpha),
// palette entries, PNG entries, the choice of the largest image, and damaged
// files.
#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "pictures/PictureCodecs.h"
#include "pictures/PicturePngWriter.h"
#include "pictures/PictureReader.h"
#include "zarn/exception.h"

using namespace picture_fixtures;
using pictures::PicturePixels;

namespace {

PicturePixels decodeOk(const Bytes& ico) {
    PicturePixels out;
    std::string error;
    EXPECT_TRUE(pictures_private::decodeIco(ico.data(), ico.size(), out, error)) << error;
    return out;
}

std::string decodeError(const Bytes& ico) {
    PicturePixels out;
    std::string error;
    EXPECT_FALSE(pictures_private::decodeIco(ico.data(), ico.size(), out, error));
    EXPECT_TRUE(out.empty());
    return error;
}

// A pattern whose alpha is either 0 or 255, as a 24-bit icon with mask keeps it.
PicturePixels maskedPattern(int32_t w, int32_t h) {
    PicturePixels p = pattern(w, h);
    for (int32_t i = 0; i < w * h; ++i) p.data[size_t(i) * 4 + 3] = (i % 3 == 0) ? 0 : 255;
    return p;
}

void expectSame(const PicturePixels& a, const PicturePixels& b, bool compareAlpha = true) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(b.channels, 4);
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            for (int32_t c = 0; c < (compareAlpha ? 4 : 3); ++c)
                ASSERT_EQ(a.sample(x, y, c), b.sample(x, y, c)) << x << "," << y << " c" << c;
}

}  // namespace

TEST(IcoCodec, BitmapEntries) {
    // Widths 13 and 16: rows with and without padding.
    for (int w : {13, 16}) {
        SCOPED_TRACE(w);
        PicturePixels alpha = pattern(w, 9);
        expectSame(alpha, decodeOk(icoFile({{w, 9, 32, bmpEntry(alpha, 32)}})));

        PicturePixels masked = maskedPattern(w, 9);
        expectSame(masked, decodeOk(icoFile({{w, 9, 24, bmpEntry(masked, 24)}})));
        // 32 bits whose alpha bytes are all 0: the mask gives the transparency.
        expectSame(masked, decodeOk(icoFile({{w, 9, 32, bmpEntry(masked, 32, true)}})));
    }
}

TEST(IcoCodec, PaletteEntry) {
    // 4 x 2, 4 bits per pixel, two colours used; the mask makes (3, 0) transparent.
    Bytes b;
    put32(b, 40);
    put32(b, 4);
    put32(b, 4);
    put16(b, 1);
    put16(b, 4);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 2);
    put32(b, 0);
    Bytes palette = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue (blue, green, red, 0)
    b.insert(b.end(), palette.begin(), palette.end());
    Bytes rows = {0x10, 0x10, 0, 0,   // bottom row: 1 0 1 0
                  0x01, 0x01, 0, 0};  // top row:    0 1 0 1
    b.insert(b.end(), rows.begin(), rows.end());
    Bytes mask = {0x00, 0, 0, 0, 0x10, 0, 0, 0};
    b.insert(b.end(), mask.begin(), mask.end());
    PicturePixels p = decodeOk(icoFile({{4, 2, 4, b}}));
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(p.sample(0, 0, 0), 255);  // top row starts with red
    EXPECT_EQ(p.sample(1, 0, 2), 255);  // then blue
    EXPECT_EQ(p.sample(0, 1, 2), 255);  // bottom row starts with blue
    EXPECT_EQ(p.sample(3, 0, 3), 0);
    EXPECT_EQ(p.sample(2, 0, 3), 255);
}

TEST(IcoCodec, PngEntryKeepsItsTexts) {
    PicturePixels source = pattern(40, 40);
    source.hotSpot = {true, 20, 39};
    Bytes png = pictures::PicturePngWriter::encode(source);
    PicturePixels p = decodeOk(icoFile({{40, 40, 32, png}}));
    expectSame(source, p);
    EXPECT_TRUE(p.hotSpot.present);
    EXPECT_EQ(p.hotSpot.y, 39);
}

TEST(IcoCodec, TheLargestImageIsTaken) {
    PicturePixels small = pattern(16, 16), middle = pattern(32, 32), big = pattern(48, 48);
    PicturePixels middle24 = maskedPattern(32, 32);
    Bytes png = pictures::PicturePngWriter::encode(big);
    // Largest first, last or in the middle, BMP or PNG.
    expectSame(big, decodeOk(icoFile({{16, 16, 32, bmpEntry(small, 32)}, {48, 48, 32, png},
                                      {32, 32, 32, bmpEntry(middle, 32)}})));
    expectSame(middle, decodeOk(icoFile({{16, 16, 32, bmpEntry(small, 32)},
                                         {32, 32, 32, bmpEntry(middle, 32)}})));
    // Same size: more bits per pixel wins.
    expectSame(middle, decodeOk(icoFile({{32, 32, 24, bmpEntry(middle24, 24)},
                                         {32, 32, 32, bmpEntry(middle, 32)}})));
    // 256 is written as 0 in the directory and still counts as the largest.
    PicturePixels huge = pattern(256, 256);
    expectSame(huge, decodeOk(icoFile({{48, 48, 32, bmpEntry(big, 32)},
                                       {256, 256, 32, pictures::PicturePngWriter::encode(huge)}})));
}

TEST(IcoCodec, DamagedFilesGiveAReasonNotACrash) {
    PicturePixels p = pattern(16, 16);
    Bytes good = icoFile({{16, 16, 32, bmpEntry(p, 32)}});
    EXPECT_EQ(decodeError({}), "no data to read");
    EXPECT_EQ(decodeError(Bytes{0, 0, 1}), "unknown format");
    EXPECT_EQ(decodeError(Bytes{'B', 'M', 1, 0, 0, 0, 0, 0}), "unknown format");
    EXPECT_EQ(decodeError(Bytes{0, 0, 3, 0, 1, 0}), "unknown format");
    EXPECT_EQ(decodeError(Bytes{0, 0, 1, 0, 0, 0}), "no data to read");
    EXPECT_EQ(decodeError(Bytes(good.begin(), good.begin() + 14)), "truncated image directory");
    EXPECT_EQ(decodeError(Bytes(good.begin(), good.begin() + 22)), "no data to read");
    EXPECT_EQ(decodeError(Bytes(good.begin(), good.begin() + 40)), "truncated bitmap header");
    EXPECT_EQ(decodeError(Bytes(good.begin(), good.begin() + 200)), "truncated bitmap data");

    Bytes badDepth = good;
    badDepth[22 + 14] = 16;
    EXPECT_EQ(decodeError(badDepth), "unsupported bit depth 16");
    Bytes rle = good;
    rle[22 + 16] = 1;
    EXPECT_EQ(decodeError(rle), "unsupported bitmap compression 1");
    Bytes hugeWidth = good;
    hugeWidth[22 + 7] = 0x7F;
    EXPECT_EQ(decodeError(hugeWidth), "bad bitmap size");
    Bytes negativeWidth = good;
    negativeWidth[22 + 7] = 0xFF;
    EXPECT_EQ(decodeError(negativeWidth), "bad bitmap size");
    Bytes headerTooBig = good;
    headerTooBig[22 + 2] = 0x10;
    EXPECT_EQ(decodeError(headerTooBig), "bad bitmap header");

    // A PNG entry that is cut short.
    Bytes png = pictures::PicturePngWriter::encode(p);
    Bytes cutPng = icoFile({{16, 16, 32, Bytes(png.begin(), png.begin() + 50)}});
    EXPECT_FALSE(decodeError(cutPng).empty());

    // A mask cut short is not fatal: the colours and alpha are complete.
    Bytes cutMask(good.begin(), good.end() - 10);
    expectSame(p, decodeOk(cutMask));
}

TEST(IcoCodec, ReaderClassThrowsTheFormatMessage) {
    const uint8_t empty[] = {0};
    try {
        pictures::PictureIcoReader reader(empty, 0);
        FAIL() << "no exception";
    } catch (const zarn::exception& ex) {
        EXPECT_STREQ(ex.what(), "quillmoor exception: ICO read : no data to read");
    }
}

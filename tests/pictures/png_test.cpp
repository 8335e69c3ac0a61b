// PNG coding: round trips of every channel layout, colour conversions of
// foreign PNGs, the icon texts, and damaged files.
#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "pictures/PictureCodecs.h"
#include "pictures/PicturePngWriter.h"
#include "pictures/PictureReader.h"
#include "zarn/exception.h"

using namespace picture_fixtures;
using pictures::PicturePixels;

namespace {

PicturePixels decodeOk(const Bytes& png) {
    PicturePixels out;
    std::string error;
    EXPECT_TRUE(pictures_private::decodePng(png.data(), png.size(), out, error)) << error;
    return out;
}

// Besides giving a reason, a failed decode must leave the output empty, so no partly filled
// picture escapes a refusal.
std::string decodeError(const Bytes& png) {
    PicturePixels out;
    std::string error;
    EXPECT_FALSE(pictures_private::decodePng(png.data(), png.size(), out, error));
    EXPECT_TRUE(out.empty());
    return error;
}

// The RGBA form a reader must give for a pixel of a 1- to 4-channel source.
void expectRgba(const PicturePixels& source, const PicturePixels& rgba) {
    ASSERT_EQ(rgba.width, source.width);
    ASSERT_EQ(rgba.height, source.height);
    ASSERT_EQ(rgba.channels, 4);
    for (int32_t y = 0; y < source.height; ++y) {
        for (int32_t x = 0; x < source.width; ++x) {
            // Alpha starts at 255, so the 1- and 3-channel sources expect opaque pixels. Grey is
            // copied into red, green and blue, and a 2-channel source takes its alpha from the
            // second sample.
            uint8_t r, g, b, a = 255;
            switch (source.channels) {
                case 1: r = g = b = source.sample(x, y, 0); break;
                case 2: r = g = b = source.sample(x, y, 0); a = source.sample(x, y, 1); break;
                case 3: r = source.sample(x, y, 0); g = source.sample(x, y, 1); b = source.sample(x, y, 2); break;
                default:
                    r = source.sample(x, y, 0); g = source.sample(x, y, 1);
                    b = source.sample(x, y, 2); a = source.sample(x, y, 3);
            }
            ASSERT_EQ(rgba.sample(x, y, 0), r) << x << "," << y;
            ASSERT_EQ(rgba.sample(x, y, 1), g) << x << "," << y;
            ASSERT_EQ(rgba.sample(x, y, 2), b) << x << "," << y;
            ASSERT_EQ(rgba.sample(x, y, 3), a) << x << "," << y;
        }
    }
}

}  // namespace

TEST(PngCodec, RoundTripOfEveryChannelLayout) {
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        PicturePixels source = pattern(13, 7, channels);  // odd width: no row padding hides
        Bytes png = pictures::PicturePngWriter::encode(source);
        // isPng must recognise the writer's output before decoding is tried.
        ASSERT_TRUE(pictures_private::isPng(png.data(), png.size()));
        PicturePixels back = decodeOk(png);
        // Every layout from 1 to 4 channels must come back as 4-channel RGBA. No hot spot or shape
        // may appear when the source had none.
        expectRgba(source, back);
        EXPECT_FALSE(back.hotSpot.present);
        EXPECT_FALSE(back.shape.present);
    }
}

TEST(PngCodec, ForeignLayoutsBecomeRgba) {
    // A palette picture with a transparent entry (tRNS), and 16-bit grey.
    const uint8_t palette[] = {255, 0, 0, 255, 0, 0, 255, 0, 10, 20, 30, 128};
    // Each palette entry is four bytes, R, G, B, A: entry 0 is opaque red, entry 1 blue with alpha
    // 0, and entry 2 is (10, 20, 30) with alpha 128. The first row uses indexes 0, 1, 2, which
    // gives the checks below.
    const uint8_t indexes[] = {0, 1, 2, 2, 1, 0};
    Bytes indexed = simplePng(3, 2, PNG_FORMAT_RGBA_COLORMAP, indexes, palette, 3);
    ASSERT_FALSE(indexed.empty());
    PicturePixels p = decodeOk(indexed);
    ASSERT_EQ(p.width, 3);
    EXPECT_EQ(p.sample(0, 0, 0), 255);
    EXPECT_EQ(p.sample(0, 0, 3), 255);
    EXPECT_EQ(p.sample(1, 0, 3), 0);
    EXPECT_EQ(p.sample(2, 0, 2), 30);
    EXPECT_EQ(p.sample(2, 0, 3), 128);

    // The 16-bit extremes 0 and 65535 must land on 8-bit 0 and 255. The grey is replicated into
    // green, and an opaque alpha of 255 is added.
    const uint16_t grey16[] = {0, 65535, 32768, 1000};
    Bytes deep = simplePng(2, 2, PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_LINEAR, grey16);
    ASSERT_FALSE(deep.empty());
    PicturePixels g = decodeOk(deep);
    EXPECT_EQ(g.sample(0, 0, 0), 0);
    EXPECT_EQ(g.sample(1, 0, 0), 255);
    EXPECT_EQ(g.sample(1, 0, 1), 255);
    EXPECT_EQ(g.sample(1, 1, 3), 255);
}

TEST(PngCodec, IconTextsTravelWithThePixels) {
    PicturePixels source = pattern(5, 4);
    source.hotSpot = {true, 2, 3};
    source.shape = {true, 32, 32, 4};
    // Hot spot and shape set before encoding must be parsed back with every field intact. The
    // shape's 32 x 32 x 4 is independent of the 5 x 4 pixels.
    PicturePixels back = decodeOk(pictures::PicturePngWriter::encode(source));
    EXPECT_TRUE(back.hotSpot.present);
    EXPECT_EQ(back.hotSpot.x, 2);
    EXPECT_EQ(back.hotSpot.y, 3);
    EXPECT_TRUE(back.shape.present);
    EXPECT_EQ(back.shape.width, 32);
    EXPECT_EQ(back.shape.height, 32);
    EXPECT_EQ(back.shape.channels, 4);
}

TEST(PngCodec, IconTextsWrittenByOtherTools) {
    Bytes plain = pictures::PicturePngWriter::encode(pattern(4, 4));
    struct Case {
        const char* key;
        const char* text;
        bool hot;
        int hx, hy;
        bool shape;
        int w, h, c;
    } cases[] = {
        {"HotSpot", "7,9", true, 7, 9, false, 0, 0, 0},
        {"HotSpot", " 12 , -3 ", true, 12, -3, false, 0, 0, 0},
        {"HotSpot", "7;9", false, 0, 0, false, 0, 0, 0},
        {"HotSpot", "7,9,1", false, 0, 0, false, 0, 0, 0},
        {"HotSpot", "", false, 0, 0, false, 0, 0, 0},
        {"hotspot", "7,9", false, 0, 0, false, 0, 0, 0},  // keywords are case-sensitive
        {"WxHxC", "24x16x3", false, 0, 0, true, 24, 16, 3},
        {"WxHxC", "24x16", false, 0, 0, false, 0, 0, 0},
        {"WxHxC", "24xx3", false, 0, 0, false, 0, 0, 0},
    };
    // Each case inserts one tEXt chunk right after IHDR of a plain PNG. A HotSpot is accepted only
    // as two integers split by a comma, with spaces and a minus sign allowed; another separator, a
    // third field or empty text gives none. WxHxC needs all three numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        PicturePixels p = decodeOk(textChunk(plain, c.key, c.text));
        EXPECT_EQ(p.hotSpot.present, c.hot);
        if (c.hot) {
            EXPECT_EQ(p.hotSpot.x, c.hx);
            EXPECT_EQ(p.hotSpot.y, c.hy);
        }
        EXPECT_EQ(p.shape.present, c.shape);
        if (c.shape) {
            EXPECT_EQ(p.shape.width, c.w);
            EXPECT_EQ(p.shape.height, c.h);
            EXPECT_EQ(p.shape.channels, c.c);
        }
    }
}

TEST(PngCodec, DamagedFilesGiveAReasonNotACrash) {
    Bytes good = pictures::PicturePngWriter::encode(pattern(20, 20));
    // An empty buffer counts as "unknown format" here, while the ICO decoder reports "no data to
    // read" for the same input.
    EXPECT_EQ(decodeError({}), "unknown format");
    EXPECT_EQ(decodeError(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}), "unknown format");
    // Eight bytes are just the signature. Forty bytes run 7 bytes past IHDR into the next chunk.
    // Both pass the signature check and then run out of data.
    EXPECT_EQ(decodeError(Bytes(good.begin(), good.begin() + 8)), "unexpected end of data");
    EXPECT_EQ(decodeError(Bytes(good.begin(), good.begin() + 40)), "unexpected end of data");

    Bytes badCrc = good;
    // Byte 29 is the first byte of IHDR's CRC: 8 signature bytes plus 4 length, 4 type and 13 data
    // bytes. Only a non-empty reason is required.
    badCrc[29] ^= 0xFF;  // CRC of IHDR
    EXPECT_FALSE(decodeError(badCrc).empty());

    Bytes tooWide(good.begin(), good.begin() + 8);
    // chunk() computes a correct CRC for the replacement header. The refusal therefore comes from
    // the header's values, not a checksum. The rest of the good file follows from offset 33, just
    // past the original IHDR.
    Bytes header = chunk("IHDR", std::string("\x00\x01\x00\x00\x00\x00\x00\x01\x08\x06\x00\x00\x00", 13));
    tooWide.insert(tooWide.end(), header.begin(), header.end());
    tooWide.insert(tooWide.end(), good.begin() + 33, good.end());
    EXPECT_FALSE(decodeError(tooWide).empty());

    // Cut inside the image data: an error; cut after it (IEND lost): the pixels.
    size_t iend = good.size() - 12;
    // IEND is the last 12 bytes: length, type and CRC, with no data. Cutting 20 bytes before it
    // ends inside the image data and fails. Cutting exactly at it must still give the 20 x 20
    // pixels.
    EXPECT_FALSE(decodeError(Bytes(good.begin(), good.begin() + iend - 20)).empty());
    PicturePixels p = decodeOk(Bytes(good.begin(), good.begin() + iend));
    EXPECT_EQ(p.width, 20);
}

TEST(PngCodec, WriterRefusesInconsistentPixels) {
    PicturePixels bad = pattern(4, 4);
    // Dropping one byte leaves 63 bytes against the 4 x 4 x 4 = 64 the header fields call for, and
    // encode must throw.
    bad.data.pop_back();
    EXPECT_THROW(pictures::PicturePngWriter::encode(bad), zarn::exception);
    PicturePixels noChannels = pattern(4, 4);
    // Five channels match no layout. The message carries the exception's fixed prefix, then format
    // and operation, then the reason after " : ".
    noChannels.channels = 5;
    try {
        pictures::PicturePngWriter::encode(noChannels);
        FAIL() << "no exception";
    } catch (const zarn::exception& ex) {
        EXPECT_STREQ(ex.what(), "quillmoor exception: PNG write : bad pixel data");
    }
}

TEST(PngCodec, ReaderClassThrowsTheFormatMessage) {
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    try {
        // Nine bytes that do not start with the PNG signature: the constructor turns decodePng's
        // reason into a thrown zarn::exception.
        pictures::PicturePngReader reader(junk, sizeof junk);
        FAIL() << "no exception";
    } catch (const zarn::exception& ex) {
        EXPECT_STREQ(ex.what(), "quillmoor exception: PNG read : unknown format");
    }
}

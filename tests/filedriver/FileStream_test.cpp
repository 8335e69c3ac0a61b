/*
 * Tests FileStream over FilePlatform, a buffered stream that keeps a window of the file in memory.
 * The cases cover reads and in-place reads across the window end, seeks past the end and seeks
 * that stay inside the loaded window. They also cover writes around 4096 bytes, which is the
 * window size the 4097-byte write test shows, overwriting after a backward seek, and refusal of
 * other modes.
 */
#include <cstring>

#include "TestFiles.h"
#include "filedriver/FilePlatform.h"
#include "filedriver/FileStream.h"

using namespace filedriver;
using namespace filedriver_test;

TEST(FileStream, ReadingAcrossTheWindowMatchesTheFile)
{
    std::u16string path = freshFolder() + u"data.bin";
    std::string bytes = patternBytes(3 * 4096 + 100);
    writeBytes(path, bytes);

    FileStream<FilePlatform> stream(path, OpenReadBuffered);
    EXPECT_EQ(stream.size(), int32_t(bytes.size()));
    // Lengths that end just before, at and after the window end, and longer
    // than a window.
    std::string got;
    // The lengths sum to 16389 but the file has 12388 bytes: after the first five reads (8197
    // bytes) the 8192-byte read returns only the 4191 left, so n, not length, bounds each part.
    for (uint32_t length : {4095u, 1u, 1u, 4097u, 3u, 8192u}) {
        std::string part(length, '\0');
        uint32_t n = stream.read(part.data(), length);
        got += part.substr(0, n);
    }
    EXPECT_EQ(got, bytes.substr(0, got.size()));
    EXPECT_EQ(stream.tell(), int32_t(got.size()));
    EXPECT_EQ(got.size(), bytes.size());  // the last read was cut at the end
}

TEST(FileStream, ReadInPlaceCrossesTheWindowEnd)
{
    std::u16string path = freshFolder() + u"data.bin";
    std::string bytes = patternBytes(8200);
    writeBytes(path, bytes);
    FileStream<FilePlatform> stream(path, OpenReadBuffered);
    // Stepping by 3 with 4-byte reads lands on 4095 and 8190, so some reads straddle each window
    // end; the last start, 8196, covers the final four bytes.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 3) {
        ASSERT_EQ(stream.seek(int32_t(at), FromBegin), int32_t(at));
        const uint8_t* p = stream.readInPlace(4);
        ASSERT_EQ(std::memcmp(p, bytes.data() + at, 4), 0) << "at " << at;
    }
    // Past the end the window holds zero bytes.
    stream.seek(-2, FromEnd);
    // The seek left the position at 8198; readInPlace still gives four bytes, the two beyond the
    // end being zero.
    const uint8_t* p = stream.readInPlace(4);
    EXPECT_EQ(p[0], uint8_t(bytes[8198]));
    EXPECT_EQ(p[1], uint8_t(bytes[8199]));
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0);
}

TEST(FileStream, SeekBeyondTheEndReturnsTheTargetAndReadsNothing)
{
    std::u16string path = freshFolder() + u"data.bin";
    writeBytes(path, patternBytes(100));
    FileStream<FilePlatform> stream(path, OpenReadBuffered);
    char buffer[10];
    // A seek past the 100-byte end returns its target; 500 - 10 gives 490, still past the end, and
    // -5 from the end gives 95, where only 5 bytes remain.
    EXPECT_EQ(stream.seek(500, FromBegin), 500);
    EXPECT_EQ(stream.read(buffer, 10), 0u);
    EXPECT_EQ(stream.seek(-10, FromCurrent), 490);
    EXPECT_EQ(stream.seek(0, FromBegin), 0);
    EXPECT_EQ(stream.read(buffer, 10), 10u);
    EXPECT_EQ(stream.seek(-5, FromEnd), 95);
    EXPECT_EQ(stream.read(buffer, 10), 5u);
}

// A reading stream over a file that is rewritten meanwhile shows whether a
// seek reloaded the window.
TEST(FileStream, SeekInsideTheLoadedWindowDoesNotReload)
{
    std::u16string path = freshFolder() + u"data.bin";
    writeBytes(path, std::string(100, 'a'));
    FileStream<FilePlatform> stream(path, OpenReadBuffered);
    char c = 0;
    ASSERT_EQ(stream.read(&c, 1), 1u);
    {
        // A second handle overwrites all 100 bytes with 'b' while the stream still holds the 'a'
        // window it loaded on the first read.
        FilePlatform rewrite(path, OpenReadWrite);
        ASSERT_EQ(rewrite.write(std::string(100, 'b').data(), 100), 100u);
    }
    // Position 0 is inside the loaded window, so the next read sees the stale 'a'.
    EXPECT_EQ(stream.seek(0, FromBegin), 0);
    ASSERT_EQ(stream.read(&c, 1), 1u);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(stream.seek(200, FromBegin), 200);  // outside: reloads
    EXPECT_EQ(stream.seek(0, FromBegin), 0);
    ASSERT_EQ(stream.read(&c, 1), 1u);
    EXPECT_EQ(c, 'b');
}

TEST(FileStream, WritesOfEveryLengthAroundTheWindowSize)
{
    std::u16string folder = freshFolder();
    for (uint32_t length : {1u, 4095u, 4096u, 4097u, 8192u, 10000u}) {
        std::u16string path = folder + u"w.bin";
        // Seeding with length makes each case's bytes differ; the 7 extra bytes are the 3 written
        // first and the 4 put last.
        std::string bytes = patternBytes(length + 7, length);
        {
            FileStream<FilePlatform> stream(path, OpenWriteCreateBuffered);
            EXPECT_EQ(stream.write(bytes.data(), 3), 3u);
            EXPECT_EQ(stream.write(bytes.data() + 3, length), length);
            stream.put(bytes.data() + 3 + length, 4);
            EXPECT_EQ(stream.size(), int32_t(bytes.size()));
            EXPECT_EQ(stream.tell(), int32_t(bytes.size()));
        }
        // Read after the stream's scope has ended, which is when its last partial window reaches
        // the file.
        EXPECT_EQ(readBytes(path), bytes) << "length " << length;
    }
}

TEST(FileStream, A4097ByteWriteLeavesA4097ByteFile)
{
    std::u16string path = freshFolder() + u"w.bin";
    std::string bytes = patternBytes(4097);
    {
        FileStream<FilePlatform> stream(path, OpenWriteCreateBuffered);
        EXPECT_EQ(stream.write(bytes.data(), 4097), 4097u);
        // 4096 bytes went through, one waits in the window.
        EXPECT_EQ(fileSize(path), 4096u);
    }
    EXPECT_EQ(fileSize(path), 4097u);
    EXPECT_EQ(readBytes(path), bytes);
}

TEST(FileStream, WritingAfterABackwardSeekOverwrites)
{
    std::u16string path = freshFolder() + u"w.bin";
    {
        FileDriver file(path, OpenWriteCreateBuffered);
        // The readback shows writeNarrow storing the text and then its end character, so the file
        // holds 4 + 8 = 12 bytes.
        file.writeU32(0);
        file.writeNarrow("payload", '!');
        EXPECT_EQ(file.seek(0, FromBegin), 0);
        // Overwrites the four zero bytes at the start; the expected readback shows them as ABCD.
        file.writeU32(0x44434241);
        EXPECT_EQ(file.seek(0, FromEnd), 12);
        file.writeU8('.');
        EXPECT_TRUE(file.flush());
        EXPECT_EQ(readBytes(path), "ABCDpayload!.");
    }
    EXPECT_EQ(readBytes(path), "ABCDpayload!.");
}

TEST(FileStream, OnlyReadingAndWritingModesAreStreams)
{
    std::u16string path = freshFolder() + u"w.bin";
    writeBytes(path, "x");
    // The constructor throws for OpenReadWrite; the message is matched as a substring.
    EXPECT_NE(thrownText([&] { FileStream<FilePlatform>(path, OpenReadWrite); })
                  .find("unknown file opening mode"),
              std::string::npos);
}

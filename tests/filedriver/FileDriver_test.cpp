/*
 * Exercises FileDriver end to end through real files in a fresh folder per test. The areas covered
 * are refused open modes and missing paths, fixed-width little-endian values, the three packed
 * integer forms, UTF-8 characters and delimited strings, temporary files, read/write modes, and
 * positioned reads. The file closes with FilePlatform's read-only mapping. Writes happen in an
 * inner scope so the driver is destroyed, and its buffered bytes reach disk, before readBytes or a
 * new driver looks at the file.
 */
#include <vector>

#include "TestFiles.h"
#include "filedriver/FilePlatform.h"

using namespace filedriver;
using namespace filedriver_test;

namespace {

// Builds a byte string from small integers; each value is narrowed to char, so 0xFF becomes one
// byte.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

}  // namespace

TEST(FileDriver, RefusedModesNameTheMode)
{
    std::u16string folder = freshFolder();
    writeBytes(folder + u"plain.bin", "x");
    // Each listed mode must be refused, with its decimal number quoted in the thrown text.
    for (uint32_t mode : {0u, 2u, 5u, 8u, 15u, 17u, 99u}) {
        EXPECT_NE(thrownText([&] { FileDriver(folder + u"plain.bin", mode); })
                      .find("unsupported file opening mode '" + std::to_string(mode) + "'"),
                  std::string::npos)
            << mode;
    }
}

TEST(FileDriver, MissingFileIsReportedWithItsPath)
{
    std::u16string path = freshFolder() + u"none.bin";
    std::string text = thrownText([&] { FileDriver(path, OpenRead); });
    EXPECT_NE(text.find("can't open file '" + zarn::toNarrow(path) + "'"), std::string::npos) << text;
    // Passing a folder path gives the same "can't open file" refusal.
    EXPECT_NE(thrownText([&] { FileDriver(freshFolder(), OpenRead); }).find("can't open file"),
              std::string::npos)
        << "a folder is not a file";
}

TEST(FileDriver, BackslashesAreSeparators)
{
    std::u16string folder = freshFolder();
    writeBytes(folder + u"b.bin", "abc");
    std::u16string back = folder + u"b.bin";
    // Replaces every '/' with '\\' so the read goes through a path with backslashes only.
    for (auto& c : back)
        if (c == u'/')
            c = u'\\';
    EXPECT_EQ(readBytes(back), "abc");
}

TEST(FileDriver, FixedWidthValuesAreLittleEndian)
{
    std::u16string path = freshFolder() + u"v.bin";
    {
        FileDriver file(path, OpenWriteCreateBuffered);
        file.writeU8(0x81);
        file.writeU16(0x1234);
        file.writeU32(0xA1B2C3D4);
    }
    // Least significant byte first: 0x1234 is written as 34 12.
    EXPECT_EQ(readBytes(path), bytesOf({0x81, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
    // Both the plain and the buffered read mode must decode the same bytes.
    for (uint32_t mode : {OpenRead, OpenReadBuffered}) {
        FileDriver file(path, mode);
        EXPECT_EQ(file.readU8(), 0x81);
        EXPECT_EQ(file.readU16(), 0x1234);
        EXPECT_EQ(file.readU32(), 0xA1B2C3D4u);
    }
}

TEST(FileDriver, ItemsCountWholeItems)
{
    std::u16string path = freshFolder() + u"items.bin";
    writeBytes(path, patternBytes(10));
    FileDriver file(path, OpenRead);
    char buffer[16];
    // Only whole items count, so the 2 trailing bytes of the 10-byte file add nothing.
    EXPECT_EQ(file.readItems(buffer, 4, 4), 2u);  // 10 bytes are 2 whole items of 4
    EXPECT_EQ(file.readItems(buffer, 0, 4), 0u);
}

// One packed encoding: the kind, the value, and the exact bytes expected on disk.
struct PackedCase {
    int32_t kind;
    int32_t value;
    std::string bytes;
};

TEST(FileDriver, PackedIntegersRoundTripWithTheirBytes)
{
    // Packed bytes are big-endian, and the top bits choose the length. PackedShort takes 1 byte up
    // to 0x7F, otherwise 2 bytes holding value - 0x80 with the top bit set (0x807F becomes FF FF).
    // PackedLong uses bits 00, 01, 10 and 11 for 1 to 4 bytes, subtracting 0x40, 0x4040 and
    // 0x404040 (0x4040 becomes 80 00 00). PackedOptional writes -1 as the single byte 00; other
    // values take 4 bytes with the top bit set.
    const std::vector<PackedCase> cases = {
        {PackedShort, 0, bytesOf({0x00})},
        {PackedShort, 0x7F, bytesOf({0x7F})},
        {PackedShort, 0x80, bytesOf({0x80, 0x00})},
        {PackedShort, 0x807F, bytesOf({0xFF, 0xFF})},
        {PackedLong, 0x3F, bytesOf({0x3F})},
        {PackedLong, 0x40, bytesOf({0x40, 0x00})},
        {PackedLong, 0x403F, bytesOf({0x7F, 0xFF})},
        {PackedLong, 0x4040, bytesOf({0x80, 0x00, 0x00})},
        {PackedLong, 0x40403F, bytesOf({0xBF, 0xFF, 0xFF})},
        {PackedLong, 0x404040, bytesOf({0xC0, 0x00, 0x00, 0x00})},
        {PackedLong, 0x4040403F, bytesOf({0xFF, 0xFF, 0xFF, 0xFF})},
        {PackedOptional, -1, bytesOf({0x00})},
        {PackedOptional, 0, bytesOf({0x80, 0x00, 0x00, 0x00})},
        {PackedOptional, 0x7FFFFFFF, bytesOf({0xFF, 0xFF, 0xFF, 0xFF})},
    };
    std::u16string path = freshFolder() + u"packed.bin";
    for (const auto& c : cases) {
        {
            FileDriver file(path, OpenWriteCreateBuffered);
            file.writePacked(c.kind, c.value);
            // The trailing 'Z' proves the encoding writes no extra bytes and the reader consumes
            // exactly its own.
            file.writeU8(0x5A);  // the next value must follow at once
        }
        EXPECT_EQ(readBytes(path), c.bytes + "Z") << "kind " << c.kind << " value " << c.value;
        FileDriver file(path, OpenReadBuffered);
        EXPECT_EQ(file.readPacked(c.kind), c.value);
        EXPECT_EQ(file.readU8(), 0x5A);
    }
}

TEST(FileDriver, PackedEdgeCases)
{
    std::u16string path = freshFolder() + u"packed.bin";
    {
        FileDriver file(path, OpenWriteCreateBuffered);
        // A negative optional value other than -1 is still written as the one byte 00.
        file.writePacked(PackedOptional, -5);
        file.writePacked(7, 1234);  // unknown kind: nothing
    }
    EXPECT_EQ(readBytes(path), bytesOf({0x00}));
    writeBytes(path, bytesOf({0x00, 0x11}));
    FileDriver file(path, OpenReadBuffered);
    EXPECT_EQ(file.readPacked(PackedOptional), -1);
    // Reading the optional 00 consumes only that byte, leaving 0x11 unread.
    EXPECT_EQ(file.tell(), 1);  // one byte only
    EXPECT_EQ(file.readPacked(9), 9);
    // An unknown kind reads no byte, so the position stays at 1.
    EXPECT_EQ(file.tell(), 1);
}

TEST(FileDriver, Utf8CharactersOneByOne)
{
    std::u16string path = freshFolder() + u"u.bin";
    // Covers the 1-byte form, both edges of the 2-byte range (U+0080 to U+07FF), and both edges of
    // the 3-byte range up to U+FFFF.
    const std::u16string text = u"A\u00e9\u07ff\u0800\u20ac\uffff";
    {
        FileDriver file(path, OpenWriteCreateBuffered);
        for (char16_t c : text)
            file.writeUtf8Char(c);
        // A lone surrogate gets the plain 3-byte form ED A0 BD and reads back as the same unit.
        file.writeUtf8Char(0xD83D);  // a surrogate half is encoded alone
    }
    EXPECT_EQ(readBytes(path), std::string("A\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"
                                           "\xED\xA0\xBD"));
    FileDriver file(path, OpenReadBuffered);
    std::u16string back;
    // Reads one character at a time until the position reaches the file size.
    while (file.tell() < file.size())
        back += file.readUtf8Char();
    EXPECT_EQ(back, text + u"\xD83D");
}

TEST(FileDriver, Utf8ReadingOfLongAndBrokenSequences)
{
    std::u16string path = freshFolder() + u"u.bin";
    // 4-byte sequence, continuation byte, 0xFE, 5- and 6-byte leads, then 'z'.
    writeBytes(path, std::string("\xF0\x9F\x98\x80" "a\x80" "b\xFE" "c\xF8\x88\x80\x80\x80"
                                 "d\xFC\x84\x80\x80\x80\x80z"));
    FileDriver file(path, OpenReadBuffered);
    // Each undecodable sequence becomes a single '?'. This covers the 4-byte sequence, the stray
    // continuation byte and 0xFE. The 5- and 6-byte leads take their continuation bytes with them,
    // since the letters after them survive.
    EXPECT_EQ(file.readUtf8Until(u'z'), u"?a?b?c?d?");
    // The delimiter 'z' is consumed, so reading ends exactly at the file size.
    EXPECT_EQ(file.tell(), file.size());
}

TEST(FileDriver, DelimitedStrings)
{
    std::u16string path = freshFolder() + u"s.bin";
    {
        FileDriver file(path, OpenWriteCreateBuffered);
        file.writeNarrow("alpha", '\0');
        file.writeWide(u"\u03b2eta", u'|');
        file.writeUtf8(u"g\u00e4mma", u'\n');
        file.writeNarrow("tail", ';');
    }
    FileDriver file(path, OpenReadBuffered);
    EXPECT_EQ(file.readNarrowUntil('\0'), "alpha");
    EXPECT_EQ(file.readWideUntil(u'|'), u"\u03b2eta");
    EXPECT_EQ(file.readUtf8Until(u'\n'), u"g\u00e4mma");
    // With no delimiter found, the read returns everything to the end, including the ';' written
    // as the earlier delimiter.
    EXPECT_EQ(file.readNarrowUntil('#'), "tail;");  // no delimiter: up to the end
    EXPECT_EQ(file.tell(), file.size());
    // At the end of the file, a delimited read gives an empty string.
    EXPECT_EQ(file.readNarrowUntil('#'), "");
}

TEST(FileDriver, TemporaryFilesLiveInTheRunFolderAndVanish)
{
    // Counts the files in the run's temporary folder so the count can be compared once both
    // temporaries are destroyed.
    size_t before = listFiles(tempFolder(), u"*", ListFolder).size();
    {
        // The name passed is not used: a temporary opens its own file and must be both readable
        // and writable.
        FileDriver temp(u"ignored", OpenTemporary);
        EXPECT_EQ(temp.write("12345", 5), 5u);
        EXPECT_EQ(temp.seek(1, FromBegin), 1);
        char buffer[4] = {};
        EXPECT_EQ(temp.read(buffer, 4), 4u);
        EXPECT_EQ(std::string(buffer, 4), "2345");
        // A second temporary starts empty, so it does not share the first one's file.
        FileDriver second(u"", OpenTemporary);
        EXPECT_EQ(second.size(), 0);
    }
    EXPECT_EQ(listFiles(tempFolder(), u"*", ListFolder).size(), before);
}

TEST(FileDriver, ReadWriteModes)
{
    std::u16string path = freshFolder() + u"rw.bin";
    {
        FileDriver file(path, OpenReadWriteCreate);
        EXPECT_EQ(file.write("hello", 5), 5u);
        EXPECT_EQ(file.seek(0, FromBegin), 0);
        EXPECT_EQ(file.readU8(), 'h');
        // A negative absolute position is refused, and seek reports -1.
        EXPECT_EQ(file.seek(-1, FromBegin), -1);
    }
    {
        FileDriver file(path, OpenReadWrite);  // keeps the content
        EXPECT_EQ(file.size(), 5);
        // Seeks to the end so that the appended '!' follows the kept content.
        file.seek(0, FromEnd);
        file.writeU8('!');
    }
    EXPECT_EQ(readBytes(path), "hello!");
    {
        FileDriver file(path, OpenWriteCreate);  // truncates
        EXPECT_EQ(file.size(), 0);
    }
    EXPECT_EQ(fileSize(path), 0u);
}

// Positioned reads: a plain file (one system call, its position untouched)
// and a buffered stream (the seek-and-read default) give the same bytes, also
// across the stream's window and at or past the end.
TEST(FileDriver, ReadAtGivesTheBytesAtTheOffset)
{
    std::u16string path = freshFolder() + u"at.bin";
    std::string bytes = patternBytes(10000);
    writeBytes(path, bytes);
    struct Case { int32_t offset; uint32_t length; size_t expected; };
    // The cases cover a read crossing offset 4096 and a read cut short at the end (9990 + 256
    // gives 10). They also cover reads at or past the end, a negative offset and a zero length,
    // all giving 0 bytes.
    const Case cases[] = {{0, 16, 16},        {4090, 12, 12},   {9990, 256, 10},
                          {10000, 8, 0},      {20000, 8, 0},    {-1, 8, 0},
                          {123, 0, 0},        {0, 10000, 10000}};
    for (uint32_t mode : {uint32_t(OpenRead), uint32_t(OpenReadBuffered)}) {
        FileDriver file(path, mode);
        // The position is set to 5 first so that, afterwards, the plain file can be shown to have
        // kept it.
        ASSERT_EQ(file.seek(5, FromBegin), 5);
        for (const Case& c : cases) {
            std::string got(c.length, '\0');
            uint32_t n = file.readAt(c.offset, got.data(), c.length);
            ASSERT_EQ(n, c.expected) << mode << " at " << c.offset;
            if (n > 0) {
                EXPECT_EQ(got.substr(0, n), bytes.substr(size_t(c.offset), n))
                    << mode << " at " << c.offset;
            }
        }
        // Only the plain file's position is checked; the buffered stream reads by seeking, so its
        // position may move.
        if (mode == OpenRead) {
            EXPECT_EQ(file.tell(), 5) << "a plain file keeps its position";
            EXPECT_EQ(file.readU8(), uint8_t(bytes[5]));
        }
    }
}

// Only a non-empty file opened with OpenRead is mapped. The view covers the whole file, the same
// pointer is returned on every call, and closing the file drops it.
TEST(FilePlatform, MapsOnlyAFileOpenedForReading)
{
    std::u16string folder = freshFolder();
    std::string bytes = patternBytes(10000);
    writeBytes(folder + u"m.bin", bytes);
    writeBytes(folder + u"empty.bin", "");
    {
        FilePlatform file(folder + u"m.bin", OpenRead);
        uint32_t length = 0;
        const uint8_t* view = file.mapped(length);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(length, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), length), bytes);
        uint32_t again = 0;
        EXPECT_EQ(file.mapped(again), view) << "mapped once";
        EXPECT_EQ(again, length);
        EXPECT_TRUE(file.close());
        EXPECT_EQ(file.mapped(length), nullptr) << "gone with the file";
        EXPECT_EQ(length, 0u);
    }
    const struct {
        const char16_t* name;
        uint32_t mode;
    } refused[] = {{u"m.bin", OpenReadWrite}, {u"w.bin", OpenWriteCreate}, {u"w.bin", OpenReadWriteCreate},
                   {u"empty.bin", OpenRead}};
    for (const auto& r : refused) {
        FilePlatform file(folder + r.name, r.mode);
        // Starting at 7 shows that a refused mapping still sets the length to 0.
        uint32_t length = 7;
        EXPECT_EQ(file.mapped(length), nullptr) << r.mode;
        EXPECT_EQ(length, 0u) << r.mode;
    }
}

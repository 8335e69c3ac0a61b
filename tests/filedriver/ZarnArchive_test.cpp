/*
 * Tests ZarnArchive and the cursors that read entries through paths of the form archive + "/" +
 * file name. Archives are built from source files and then checked in several ways: header fields
 * read at fixed byte offsets, whole-file and piecewise reads, cursor seek limits, refused modes,
 * listing and finding, and the empty and exact-block-multiple cases. Further cases check byte
 * equality across worker counts, option validation, messages for hand-damaged archives, and
 * replacement while a reader is open. ArchiveManager keeps opened archives, so a test that
 * rewrites an archive at the same path relies on the copy being dropped.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include "TestFiles.h"
#include "filedriver/ArchiveCursor.h"
#include "filedriver/ArchiveManager.h"
#include "filedriver/ZarnArchive.h"

using namespace filedriver;
using namespace filedriver_test;

namespace {

// Copies four bytes at offset at in host byte order; memcpy avoids an unaligned load, and at + 4
// must not pass the string's end.
uint32_t u32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Overwrites four bytes in place the same way, so damaged header fields can be forged at known
// offsets.
void setU32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// contents[i] is what files[i] holds, so entries can be compared by index.
struct PackedFolder {
    std::u16string folder;
    std::vector<std::u16string> files;
    std::vector<std::string> contents;
};

// Files of the sizes that matter around a block of 4096 bytes, with text
// that compresses and bytes that do not.
PackedFolder makeFiles(const std::u16string& folder)
{
    PackedFolder p{folder, {}, {}};
    // Sizes sit just below, at and above one and several 4096-byte blocks, with two empty files;
    // they total 64596 bytes.
    const size_t sizes[] = {0, 1, 4096, 4095, 4097, 3 * 4096 + 17, 40000, 0, 2};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // Odd indexes get pattern bytes seeded by the index, which do not compress; even ones
        // repeat one letter, which does.
        std::string bytes = (i % 2) ? patternBytes(sizes[i], uint32_t(i))
                                    : std::string(sizes[i], char('a' + i));
        std::u16string path = folder + u"src/file" + zarn::toWide(std::to_string(i)) + u".dat";
        makeDirectories(folder + u"src/");
        writeBytes(path, bytes);
        p.files.push_back(path);
        p.contents.push_back(bytes);
    }
    return p;
}

}  // namespace

// The parameter is the compression type the archive is built with.
class ArchiveRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ArchiveRoundTrip, EveryFileReadsBackThroughItsArchivePath)
{
    std::u16string folder = freshFolder();
    PackedFolder p = makeFiles(folder);
    std::u16string archive = folder + u"sheet.mca";
    ArchiveOptions options;
    options.blockSize = 4096;
    options.compressionType = GetParam();
    // Two properties, one with an empty value; the count check further on shows the empty one is
    // kept.
    ZarnArchive::create(archive, p.files, options, {{u"sheet", u"import"}, {u"version", u""}});

    std::string raw = readBytes(archive);
    uint64_t total = 0;
    for (const auto& c : p.contents)
        total += c.size();
    EXPECT_EQ(u32At(raw, 0), archiveMagic);
    EXPECT_EQ(u32At(raw, 8), p.files.size());
    EXPECT_EQ(u32At(raw, 12), GetParam());
    // The header's block count is the total rounded up to whole blocks: (64596 + 4095) / 4096 =
    // 16.
    EXPECT_EQ(u32At(raw, 24), (total + 4095) / 4096);
    EXPECT_EQ(u32At(raw, 28), total);
    // The field at offset 56 must equal the archive's whole length.
    EXPECT_EQ(u32At(raw, 56), raw.size());

    ZarnArchive opened(archive);
    EXPECT_EQ(opened.property(u"sheet"), u"import");
    EXPECT_EQ(opened.properties().size(), 2u);
    for (size_t i = 0; i < p.files.size(); ++i) {
        // Only the file name is used inside the archive, so the src/ folder of the sources is not
        // part of the entry path.
        std::u16string inside = archive + u"/" + zarn::fileName(p.files[i]);
        EXPECT_TRUE(existsAnywhere(inside, false));
        // Whole file through a plain cursor.
        EXPECT_EQ(readBytes(inside), p.contents[i]) << i;
        // Through a stream, in odd pieces that cross the block ends.
        FileDriver stream(inside, OpenReadBuffered);
        std::string got;
        char piece[777];
        // 777 does not divide 4096, so the pieces straddle block ends; the loop stops when read
        // returns 0 at the entry's end.
        while (uint32_t n = stream.read(piece, sizeof piece))
            got.append(piece, n);
        EXPECT_EQ(got, p.contents[i]) << i;
    }
}

// Runs the round trip once with zlib blocks and once with stored blocks.
INSTANTIATE_TEST_SUITE_P(Compression, ArchiveRoundTrip,
                         ::testing::Values(uint32_t(ZlibCompressionType), uint32_t(NullCompressionType)));

TEST(ZarnArchive, CursorSeeksWithinTheEntry)
{
    std::u16string folder = freshFolder();
    PackedFolder p = makeFiles(folder);
    std::u16string archive = folder + u"sheet.mca";
    ArchiveOptions options;
    options.blockSize = 4096;
    ZarnArchive::create(archive, p.files, options);

    const std::string& content = p.contents[6];  // 40000 bytes
    ArchiveCursor cursor(archive + u"/file6.dat", OpenRead);
    EXPECT_EQ(cursor.size(), 40000);
    // Unlike FileStream, the cursor refuses a target below 0 or past the size with -1 and keeps
    // its position, as the tell of 0 shows; exactly the size (40000) is accepted.
    EXPECT_EQ(cursor.seek(-1, FromBegin), -1);
    EXPECT_EQ(cursor.seek(40001, FromBegin), -1);
    EXPECT_EQ(cursor.tell(), 0);
    EXPECT_EQ(cursor.seek(-4, FromEnd), 39996);
    const uint8_t* tail = cursor.readInPlace(4);
    EXPECT_EQ(std::memcmp(tail, content.data() + 39996, 4), 0);
    // 4094 + 5000 = 9094, so this read starts two bytes before the first block end and also
    // crosses the one at 8192.
    EXPECT_EQ(cursor.seek(4094, FromBegin), 4094);
    std::string across(5000, '\0');
    EXPECT_EQ(cursor.read(across.data(), 5000), 5000u);
    EXPECT_EQ(across, content.substr(4094, 5000));
    EXPECT_EQ(cursor.seek(0, FromEnd), 40000);
    EXPECT_EQ(cursor.read(across.data(), 10), 0u);
    // The cursor is read-only: flush reports false and write takes no bytes.
    EXPECT_FALSE(cursor.flush());
    EXPECT_EQ(cursor.write("x", 1), 0u);
}

TEST(ZarnArchive, ModesOtherThanReadingAreRefusedInside)
{
    std::u16string folder = freshFolder();
    PackedFolder p = makeFiles(folder);
    std::u16string archive = folder + u"sheet.mca";
    ZarnArchive::create(archive, p.files);
    std::u16string inside = archive + u"/file1.dat";
    // Each raw mode number must be refused, with that number in the message.
    for (uint32_t mode : {3u, 6u, 7u, 14u, 19u}) {
        EXPECT_NE(thrownText([&] { FileDriver(inside, mode); })
                      .find("unsupported file opening mode '" + std::to_string(mode) + "'"),
                  std::string::npos)
            << mode;
    }
    // The archive file itself opens from disk.
    FileDriver whole(archive, OpenRead);
    // The archive path alone, with no entry after it, opens as an ordinary file on disk.
    EXPECT_EQ(whole.readU32(), archiveMagic);
    EXPECT_NE(thrownText([&] { FileDriver(archive + u"/nothere.dat", OpenRead); })
                  .find("ArchiveCursor: file 'nothere.dat' not found in archive"),
              std::string::npos);
    // A path through an archive that does not exist fails in ArchiveManager, not in the cursor.
    EXPECT_NE(thrownText([&] { FileDriver(folder + u"none.mca/x", OpenRead); })
                  .find("ArchiveManager: archive '"),
              std::string::npos);
}

TEST(ZarnArchive, ListingAndFindingInsideAnArchive)
{
    std::u16string folder = freshFolder();
    std::vector<std::u16string> files;
    for (const char16_t* name : {u"import.ttr", u"import.thn", u"import.mef", u"id.tm6"}) {
        writeBytes(folder + name, "content");
        files.push_back(folder + name);
    }
    std::u16string archive = folder + u"out.mca";
    ZarnArchive::create(archive, files);
    // Two comma-separated extensions find the .ttr and .thn entries but not .mef or .tm6.
    EXPECT_EQ(findFiles(archive, u"ttr,thn", 1),
              (std::vector<std::u16string>{archive + u"/import.ttr", archive + u"/import.thn"}));
    // The trailing slash plus ListFolderOrArchive lists entries inside the archive, filtered by
    // the pattern.
    EXPECT_EQ(listFiles(archive + u"/", u"*.mef", ListFolderOrArchive),
              (std::vector<std::u16string>{archive + u"/import.mef"}));
    EXPECT_EQ(ArchiveManager::instance().entryNames(archive).size(), 4u);
    EXPECT_TRUE(existsAnywhere(archive + u"/id.tm6", false));
    EXPECT_FALSE(existsAnywhere(archive + u"/id.tm7", false));
    // With true as the second argument, a folder path inside the archive is reported as existing
    // although no entry lies in it.
    EXPECT_TRUE(existsAnywhere(archive + u"/sub/", true));
    EXPECT_FALSE(existsAnywhere(folder + u"none.mca/id.tm6", false));
    // A backslash after the archive name is accepted as the separator too.
    EXPECT_EQ(readTextFile(archive + u"\\id.tm6"), u"content");

    // Writing the archive again drops the opened copy.
    writeBytes(folder + u"id.tm6", "changed");
    // Recreating the archive at the same path must drop the opened copy, or the next read would
    // still give "content".
    ZarnArchive::create(archive, files);
    EXPECT_EQ(readTextFile(archive + u"/id.tm6"), u"changed");
}

TEST(ZarnArchive, EmptyArchiveAndExactBlockMultiples)
{
    std::u16string folder = freshFolder();
    ZarnArchive::create(folder + u"empty.mca", {});
    std::string raw = readBytes(folder + u"empty.mca");
    // With no files the archive is the 60-byte header alone, and the length field at 56 says 60.
    EXPECT_EQ(raw.size(), 60u);
    EXPECT_EQ(u32At(raw, 24), 0u);
    EXPECT_EQ(u32At(raw, 56), 60u);
    EXPECT_EQ(ZarnArchive(folder + u"empty.mca").fileCount(), 0u);

    writeBytes(folder + u"a.bin", patternBytes(4096 * 3));
    writeBytes(folder + u"b.bin", patternBytes(4096));
    ArchiveOptions options;
    options.set("blockSize", 4096);
    options.set("compressionType", 0);
    // Option names are matched exactly; the lower-case "blocksize" is rejected with false.
    EXPECT_FALSE(options.set("blocksize", 1));
    // 3 * 4096 + 4096 = 16384 bytes, exactly 4 blocks with no partial last block.
    ZarnArchive::create(folder + u"exact.mca", {folder + u"a.bin", folder + u"b.bin"}, options);
    raw = readBytes(folder + u"exact.mca");
    EXPECT_EQ(u32At(raw, 24), 4u);
    EXPECT_EQ(u32At(raw, 20), 4096u);  // stored: the largest block is a whole block
    EXPECT_EQ(readBytes(folder + u"exact.mca/b.bin"), patternBytes(4096));
}

// Blocks are compressed by a pool of workers: the archive's bytes must not
// depend on how many; a level of either compressor reads back the same.
TEST(ZarnArchive, SameBytesWhateverTheNumberOfWorkers)
{
    std::u16string folder = freshFolder();
    PackedFolder p = makeFiles(folder);
    // More blocks than one batch holds, half of them incompressible.
    std::string big = patternBytes(600000, 9) + std::string(700000, 'x');
    writeBytes(folder + u"src/big.dat", big);
    p.files.push_back(folder + u"src/big.dat");
    p.contents.push_back(big);
    for (int level : {0, 6, 12}) {
        std::string first;
        // The single-thread archive's bytes become the reference for 2 and 7 workers; first is
        // cleared for each level.
        for (uint32_t threads : {1u, 2u, 7u}) {
            std::u16string archive = folder + u"sheet" + zarn::toWide(std::to_string(threads)) + u".mca";
            ArchiveOptions options;
            options.blockSize = 4096;
            options.compressionLevel = level;
            EXPECT_TRUE(options.set("threads", int32_t(threads)));
            ZarnArchive::create(archive, p.files, options);
            std::string raw = readBytes(archive);
            // Every archive has at least its 60-byte header, so only the first thread count sets
            // the reference.
            if (first.empty())
                first = raw;
            EXPECT_EQ(raw, first) << "level " << level << ", " << threads << " threads";
            for (size_t i = 0; i < p.files.size(); ++i)
                EXPECT_EQ(readBytes(archive + u"/" + zarn::fileName(p.files[i])), p.contents[i])
                    << "level " << level << ", file " << i;
        }
    }
}

TEST(ZarnArchive, CreationRefusesBadOptions)
{
    std::u16string folder = freshFolder();
    ArchiveOptions options;
    options.blockSize = 0;
    EXPECT_NE(thrownText([&] { ZarnArchive::create(folder + u"x.mca", {}, options); })
                  .find("block size 0 not supported"),
              std::string::npos);
    // Resetting to defaults between cases leaves only one bad field each time, so each message is
    // the one expected.
    options = {};
    options.compressionLevel = 13;
    EXPECT_NE(thrownText([&] { ZarnArchive::create(folder + u"x.mca", {}, options); })
                  .find("compression level 13 not supported"),
              std::string::npos);
    options = {};
    options.compressionType = 2;
    EXPECT_NE(thrownText([&] { ZarnArchive::create(folder + u"x.mca", {}, options); })
                  .find("compression type 2 not supported"),
              std::string::npos);
    // A missing source file fails with "can't open file" even when the options are the defaults.
    EXPECT_NE(thrownText([&] { ZarnArchive::create(folder + u"x.mca", {folder + u"missing"}); })
                  .find("can't open file"),
              std::string::npos);
}

// Damaged archives: each edit of a sound archive must give its message when
// the archive is opened or the entry read, and never read out of bounds.
TEST(ZarnArchive, DamagedArchivesFailWithTheirMessages)
{
    std::u16string folder = freshFolder();
    writeBytes(folder + u"a.bin", std::string(10000, 'a'));
    writeBytes(folder + u"b.bin", patternBytes(5000));
    ArchiveOptions options;
    options.blockSize = 4096;
    ZarnArchive::create(folder + u"good.mca", {folder + u"a.bin", folder + u"b.bin"}, options);
    const std::string good = readBytes(folder + u"good.mca");
    // Header fields at 48 and 52 give the offsets of the block table and of the first block's
    // data, used by the cases that damage blocks.
    const uint32_t blockTable = u32At(good, 48), data = u32At(good, 52);

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    // Each case damages a copy of the good archive and names a substring of the expected message.
    // In "block past end" the largest-block field at 20 is raised together with the first table
    // entry, so the entry passes the largest-block check that "block above largest" trips and
    // fails the end check instead.
    const std::vector<Case> cases = {
        {"short header", [](std::string& b) { b.resize(30); }, "failed to load ArchiveHeader"},
        {"magic", [](std::string& b) { b[3] = 0x43; }, "magic check failed .. not in ZarnArchive format?"},
        {"version", [](std::string& b) { setU32(b, 4, 2); }, "version not supported"},
        {"compression", [](std::string& b) { setU32(b, 12, 7); }, "compression type not supported"},
        {"size table offset", [](std::string& b) { setU32(b, 36, 64); }, "bad length of file"},
        {"truncated", [](std::string& b) { b.resize(b.size() - 10); }, "integrity check failed in ArchiveHeader 1"},
        {"huge file count", [](std::string& b) { setU32(b, 8, 0x40000000); }, "integrity check failed in ArchiveHeader 2"},
        {"name offset", [](std::string& b) { setU32(b, 44, u32At(b, 44) + 2); }, "integrity check failed in ArchiveHeader 3"},
        {"property count", [](std::string& b) { setU32(b, 32, 5); }, "integrity check failed in ArchiveHeader 4"},
        {"block table offset", [](std::string& b) { setU32(b, 48, u32At(b, 48) - 4); }, "integrity check failed in ArchiveHeader"},
        {"block size", [](std::string& b) { setU32(b, 16, 0); }, "block size not supported"},
        {"block count", [](std::string& b) { setU32(b, 24, 3000000); }, "number of blocks does not match"},
        {"file sizes", [](std::string& b) { setU32(b, 60, 10001); }, "file sizes do not add up"},
        {"block past end", [=](std::string& b) { setU32(b, blockTable, 0x7FFFFF00); setU32(b, 20, 0x7FFFFF00); },
         "ArchiveCursor.read: integrity failed 5"},
        {"block above largest", [=](std::string& b) { setU32(b, blockTable, u32At(b, 20) + 1); },
         "ArchiveCursor.read: integrity failed 4"},
        {"garbage block", [=](std::string& b) { for (size_t i = data; i < data + 40; ++i) b[i] = char(0x5A); },
         "ArchiveCursor.read: block 0 is damaged"},
        {"stored but zlib", [](std::string& b) { setU32(b, 12, 0); }, "ArchiveCursor.read: block 0 is damaged"},
    };
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        std::u16string path = folder + u"bad.mca";
        writeBytes(path, bytes);
        // The same path is rewritten for every case, so the manager's opened copy must be dropped
        // or the damaged bytes would never be loaded.
        ArchiveManager::instance().drop(path);
        std::string text = thrownText([&] {
            // Both entries are opened and read in full, so faults in block data surface as well as
            // header faults, which throw on the first open.
            for (const char16_t* name : {u"/a.bin", u"/b.bin"}) {
                FileDriver file(path + name, OpenRead);
                std::string content(size_t(file.size()), '\0');
                file.read(content.data(), uint32_t(content.size()));
            }
        });
        // Matching a substring lets "integrity check failed in ArchiveHeader" match its numbered
        // forms.
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    }
}

TEST(ZarnArchive, ZlibBlockInflatingBeyondItsShareIsDamaged)
{
    // A block that inflates to more bytes than its share of the contents:
    // pack a 5000-byte file, then claim it holds 4500 bytes.
    std::u16string folder = freshFolder();
    writeBytes(folder + u"a.bin", std::string(5000, 'q'));
    ArchiveOptions options;
    options.blockSize = 8192;
    // With 8192-byte blocks the 5000-byte file is one zlib block.
    ZarnArchive::create(folder + u"one.mca", {folder + u"a.bin"}, options);
    std::string bytes = readBytes(folder + u"one.mca");
    setU32(bytes, 60, 4500);
    // The total at 28 is changed along with the file size at 60 so the sums still agree and the
    // block count, (4500 + 8191) / 8192 = 1, still matches; only inflating the block exposes the
    // 500 extra bytes.
    setU32(bytes, 28, 4500);
    writeBytes(folder + u"bad.mca", bytes);
    std::string text = thrownText([&] { readBytes(folder + u"bad.mca/a.bin"); });
    EXPECT_NE(text.find("ArchiveCursor.read: block 0 is damaged"), std::string::npos) << text;
}

TEST(ZarnArchive, VerboseCreationAndAFailedRunLeaveTheOldArchive)
{
    std::u16string folder = freshFolder();
    writeBytes(folder + u"a.bin", "first");
    ArchiveOptions options;
    options.verbose = true;
    ::testing::internal::CaptureStdout();
    ZarnArchive::create(folder + u"out.mca", {folder + u"a.bin"}, options);
    // Verbose creation prints one "processing <path> ... done" line per source file.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "processing " + zarn::toNarrow(folder) + "a.bin ... done\n");

    // A reader holds the archive while a new one is written over it.
    FileDriver reader(folder + u"out.mca/a.bin", OpenRead);
    writeBytes(folder + u"a.bin", "second");
    // The archive is rewritten while reader is open on its entry.
    ZarnArchive::create(folder + u"out.mca", {folder + u"a.bin"});
    char old[5];
    // The open reader still gets the old archive's bytes, while a new open sees "second".
    EXPECT_EQ(reader.read(old, 5), 5u);
    EXPECT_EQ(std::string(old, 5), "first");
    EXPECT_EQ(readBytes(folder + u"out.mca/a.bin"), "second");

    // A failed run keeps the last sound archive and leaves no working file.
    EXPECT_FALSE(thrownText([&] { ZarnArchive::create(folder + u"out.mca", {folder + u"gone.bin"}); }).empty());
    EXPECT_EQ(readBytes(folder + u"out.mca/a.bin"), "second");
    // Only the source and the archive remain, so the failed run left no working file behind.
    EXPECT_EQ(listFiles(folder, u"*", ListFolder),
              (std::vector<std::u16string>{folder + u"a.bin", folder + u"out.mca"}));
}

// Blocks of one file compressed ahead of packing: an archive that takes them
// is the archive made without them, byte for byte, wherever the file starts;
// blocks made for another place or another size are not taken; a failure of
// the work aside reaches the one who waits for it.
#include <gtest/gtest.h>

#include <memory>

#include "TestFiles.h"
#include "filedriver/PrepackedBlocks.h"
#include "filedriver/ZarnArchive.h"
#include "filedriver/posix/OsFiles.h"
#include "zarn/exception.h"

using namespace filedriver;
using namespace filedriver_test;

namespace {

struct Folder {
    std::vector<std::u16string> files;
    std::vector<std::string> contents;
    std::vector<uint64_t> starts;  // in the concatenated contents
};

// A few files before and after a large one of compressible and
// incompressible stretches; firstSize moves the large file's start.
Folder makeFolder(const std::u16string& folder, size_t firstSize)
{
    Folder f;
    const std::string bytes[] = {std::string(firstSize, 'a'),
                                 patternBytes(5000, 3),
                                 patternBytes(300000, 4) + std::string(200000, 'x') + patternBytes(7777, 5),
                                 std::string(4097, 'b')};
    uint64_t start = 0;
    for (size_t i = 0; i < std::size(bytes); ++i) {
        std::u16string path = folder + u"file" + zarn::toWide(std::to_string(i)) + u".dat";
        writeBytes(path, bytes[i]);
        f.files.push_back(path);
        f.contents.push_back(bytes[i]);
        f.starts.push_back(start);
        start += bytes[i].size();
    }
    return f;
}

ArchiveOptions optionsOf(uint32_t blockSize, uint32_t type, int32_t level)
{
    ArchiveOptions options;
    options.blockSize = blockSize;
    options.compressionType = type;
    options.compressionLevel = level;
    return options;
}

std::string tempFolderPath;
bool temporaryFilesAreFull(const std::string& nativePath) { return nativePath == tempFolderPath; }

}  // namespace

TEST(PrepackedBlocks, TheArchiveIsTheSameWithBlocksMadeAhead)
{
    std::u16string folder = freshFolder();
    struct Case {
        size_t firstSize;  // before the large file (with the 5000 bytes of the second)
        uint32_t blockSize;
        uint32_t type;
        int32_t level;
    };
    const Case cases[] = {
        {0, 4096, ZlibCompressionType, 6},     // starts inside the second block
        {3192, 4096, ZlibCompressionType, 6},  // starts on a block boundary
        {1, 4096, ZlibCompressionType, 6},
        {17, 1000, ZlibCompressionType, 9},
        {5, 4096, NullCompressionType, 0},
    };
    for (const auto& c : cases) {
        Folder f = makeFolder(folder, c.firstSize);
        ArchiveOptions options = optionsOf(c.blockSize, c.type, c.level);
        ZarnArchive::create(folder + u"plain.mca", f.files, options);
        for (size_t i = 0; i < f.files.size(); ++i) {
            PrepackedBlocks prepacked(f.files[i], f.starts[i], options);
            if (i == 2) {
                EXPECT_TRUE(prepacked.fits(f.files[i], f.starts[i], uint32_t(f.contents[i].size()), options));
                EXPECT_GT(prepacked.coveredEnd(), prepacked.coveredBegin());
                EXPECT_EQ((f.starts[i] + prepacked.coveredBegin()) % c.blockSize, 0u);
                EXPECT_EQ((f.starts[i] + prepacked.coveredEnd()) % c.blockSize, 0u);
            }
            // Packing takes what the work has done by then, all or part.
            ZarnArchive::create(folder + u"ahead.mca", f.files, options, {}, {&prepacked});
            EXPECT_EQ(readBytes(folder + u"ahead.mca"), readBytes(folder + u"plain.mca"))
                << "first " << c.firstSize << ", block " << c.blockSize << ", file " << i;
            if (prepacked.coveredEnd() > prepacked.coveredBegin())
                EXPECT_EQ((f.starts[i] + prepacked.takenEnd()) % c.blockSize, 0u);
        }
        for (size_t i = 0; i < f.files.size(); ++i)
            EXPECT_EQ(readBytes(folder + u"ahead.mca/" + zarn::fileName(f.files[i])), f.contents[i]);
    }
}

TEST(PrepackedBlocks, BlocksForAnotherPlaceOrSizeAreNotTaken)
{
    std::u16string folder = freshFolder();
    Folder f = makeFolder(folder, 10);
    ArchiveOptions options = optionsOf(4096, ZlibCompressionType, 6);
    ZarnArchive::create(folder + u"plain.mca", f.files, options);
    std::string plain = readBytes(folder + u"plain.mca");
    {
        // Made for a start one byte off.
        PrepackedBlocks prepacked(f.files[2], f.starts[2] + 1, options);
        EXPECT_FALSE(prepacked.fits(f.files[2], f.starts[2], uint32_t(f.contents[2].size()), options));
        ZarnArchive::create(folder + u"ahead.mca", f.files, options, {}, {&prepacked});
        EXPECT_EQ(readBytes(folder + u"ahead.mca"), plain);
    }
    {
        // Made for another level.
        PrepackedBlocks prepacked(f.files[2], f.starts[2], optionsOf(4096, ZlibCompressionType, 1));
        ZarnArchive::create(folder + u"ahead.mca", f.files, options, {}, {&prepacked});
        EXPECT_EQ(readBytes(folder + u"ahead.mca"), plain);
    }
    {
        // The file grew after its blocks were made.
        PrepackedBlocks prepacked(f.files[2], f.starts[2], options);
        f.contents[2] += "tail";
        writeBytes(f.files[2], f.contents[2]);
        ZarnArchive::create(folder + u"grown.mca", f.files, options);
        ZarnArchive::create(folder + u"ahead.mca", f.files, options, {}, {&prepacked});
        EXPECT_EQ(readBytes(folder + u"ahead.mca"), readBytes(folder + u"grown.mca"));
    }
    // A file of less than one whole block gives no blocks.
    PrepackedBlocks small(f.files[3], 1, options);
    EXPECT_EQ(small.coveredBegin(), small.coveredEnd());
}

TEST(PrepackedBlocks, AFailureAsideReachesTheWaiter)
{
    std::u16string folder = freshFolder();
    Folder f = makeFolder(folder, 10);
    ArchiveOptions options = optionsOf(4096, ZlibCompressionType, 6);
    tempFolderPath = tempFolderNarrow();
    os::setWriteFaultHook(temporaryFilesAreFull);
    PrepackedBlocks prepacked(f.files[2], f.starts[2], options);
    os::setWriteFaultHook(nullptr);
    std::string text = thrownText([&] { prepacked.waitAll(); });
    EXPECT_NE(text.find("can't write the blocks of"), std::string::npos) << text;
    EXPECT_THROW(PrepackedBlocks(folder + u"missing.dat", 0, options), zarn::exception);
}

// Files packed ahead one after the other: the second file's work begins once
// the first one's has ended, however it ended, and the archive takes the
// blocks of both.
TEST(PrepackedBlocks, FilesPackedOneAfterTheOtherAreAllTaken)
{
    std::u16string folder = freshFolder();
    Folder f = makeFolder(folder, 10);
    ArchiveOptions options = optionsOf(1000, ZlibCompressionType, 6);
    ZarnArchive::create(folder + u"plain.mca", f.files, options);
    {
        PrepackedBlocks first(f.files[2], f.starts[2], options);
        PrepackedBlocks second(f.files[3], f.starts[3], options, &first);
        second.waitAll();
        first.waitAll();
        ZarnArchive::create(folder + u"ahead.mca", f.files, options, {}, {&first, &second});
        EXPECT_EQ(first.takenEnd(), first.coveredEnd());
        EXPECT_EQ(second.takenEnd(), second.coveredEnd());
        EXPECT_GT(second.coveredEnd(), second.coveredBegin());
        EXPECT_EQ(readBytes(folder + u"ahead.mca"), readBytes(folder + u"plain.mca"));
    }
    {
        // The first one stopped: the second goes on; a third one after it
        // is dropped first, while it may still wait (no hang).
        auto first = std::make_unique<PrepackedBlocks>(f.files[2], f.starts[2], options);
        PrepackedBlocks second(f.files[3], f.starts[3], options, first.get());
        auto third = std::make_unique<PrepackedBlocks>(f.files[1], f.starts[1], options, &second);
        first->stop();
        second.waitAll();
        EXPECT_EQ(second.takenEnd(), 0u);  // nothing taken yet
        third.reset();
        first.reset();
        ZarnArchive::create(folder + u"ahead.mca", f.files, options, {}, {&second});
        EXPECT_EQ(second.takenEnd(), second.coveredEnd());
        EXPECT_EQ(readBytes(folder + u"ahead.mca"), readBytes(folder + u"plain.mca"));
    }
}

// Writes that fail (a full disk, simulated through the OS layer's write
// hook) are seen by the writer: short counts, then a false flush and close,
// however the bytes went (plain, buffered, put); a replacing write keeps the
// old file and leaves no working file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestFiles.h"
#include "filedriver/ReplacingFile.h"
#include "filedriver/posix/OsFiles.h"

using namespace filedriver;
using namespace filedriver_test;

namespace {

bool everyFileIsFull(const std::string&) { return true; }

// The hook for the scope of one test.
struct FullDisk {
    FullDisk() { os::setWriteFaultHook(everyFileIsFull); }
    ~FullDisk() { os::setWriteFaultHook(nullptr); }
};

}  // namespace

TEST(WriteFailure, EveryWayOfWritingReportsTheFailureAtTheEnd)
{
    std::u16string folder = freshFolder();
    struct Case {
        const char* what;
        uint32_t mode;
        bool byPut;
    };
    const Case cases[] = {
        {"plain write", OpenWriteCreate, false},     {"plain put", OpenReadWriteCreate, true},
        {"buffered write", OpenWriteCreateBuffered, false},
        {"buffered put", OpenWriteCreateBuffered, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string path = folder + u"out.bin";
        {
            FileDriver sound(path, c.mode);
            sound.writeU32(7);
            EXPECT_TRUE(sound.flush());
            EXPECT_TRUE(sound.close());
        }
        FullDisk full;
        FileDriver file(path, c.mode);
        // Enough bytes that a buffered stream must pass some on.
        for (int i = 0; i < 5000; ++i) {
            if (c.byPut)
                file.writeU32(uint32_t(i));
            else
                file.write(&i, sizeof i);
        }
        EXPECT_FALSE(file.flush());
        EXPECT_FALSE(file.close());
        EXPECT_FALSE(file.isOpen());
    }
}

TEST(WriteFailure, AReplacingWriteKeepsTheOldFileUntilTheNewOneIsComplete)
{
    std::u16string folder = freshFolder();
    std::u16string path = folder + u"settings.txt";
    ASSERT_TRUE(writeTextFile(path, u"old"));

    {
        FullDisk full;
        EXPECT_FALSE(writeReplacing(path, [](const std::u16string& working) {
            return writeTextFile(working, u"new");
        }));
    }
    EXPECT_EQ(readTextFile(path), u"old");
    // A writer that gives up (or throws) changes nothing either.
    EXPECT_FALSE(writeReplacing(path, [](const std::u16string&) { return false; }));
    EXPECT_FALSE(writeReplacing(path, [](const std::u16string& working) {
        FileDriver file(working, OpenWriteCreate);
        file.writeU8(1);
        FileDriver missing(working + u"/not/here", OpenRead);  // throws
        return true;
    }));
    EXPECT_EQ(readTextFile(path), u"old");
    EXPECT_EQ(listFiles(folder, u"*", ListFolder), std::vector<std::u16string>{path});

    ::chmod(zarn::toNarrow(path).c_str(), 0640);
    EXPECT_TRUE(writeReplacing(path, [](const std::u16string& working) {
        return writeTextFile(working, u"new");
    }));
    EXPECT_EQ(readTextFile(path), u"new");
    struct stat st;
    ASSERT_EQ(::stat(zarn::toNarrow(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replacing file keeps the old one's permissions
    EXPECT_EQ(listFiles(folder, u"*", ListFolder), std::vector<std::u16string>{path});
}

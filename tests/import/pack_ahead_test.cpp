// Packing begun early finds where the finished file will stand in the
// archive: after the files that sort before it, written or still to come.
#include <gtest/gtest.h>

#include <fstream>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "import/FolderPacker.h"
#include "zarn/WorkerPool.h"
#include "zarn/text.h"

namespace {

void writeSized(const std::u16string& path, size_t size)
{
    std::ofstream(zarn::toNarrow(path), std::ios::binary) << std::string(size, 'm');
}

}  // namespace

TEST(PackAhead, TheFileStartsAfterEverythingThatSortsBeforeIt)
{
    if (zarn::WorkerPool::cores() < 2)
        GTEST_SKIP() << "one core: nothing is packed early";
    std::u16string folder = filedriver::tempFolder() + u"pack_ahead/";
    filedriver::makeDirectories(folder);
    import::RunFiles files(folder);
    const std::pair<const char16_t*, size_t> written[] = {
        {u"Alpha.dat", 10}, {u"import.mef", 50000}, {u"tobrin_config.xml", 333}};
    for (const auto& [name, size] : written) {
        writeSized(folder + name, size);
        files.written(folder + name);
    }
    writeSized(folder + u"hello.txt", 7);  // not the run's: not packed
    std::u16string map = folder + u"import.mef";
    filedriver::ArchiveOptions options;
    options.blockSize = 4096;
    options.compressionLevel = 6;

    auto ahead = import::packAhead(files, map, {{u"id.tm6", 397}, {u"icon_0.png", 79}, {u"zeta.png", 5}});
    ASSERT_NE(ahead, nullptr);
    EXPECT_TRUE(ahead->fits(map, 10 + 397 + 79, 50000, options));
    EXPECT_FALSE(ahead->fits(map, 10 + 397 + 79 + 5, 50000, options));

    // A size to come that is not known, before the file: nothing early.
    EXPECT_EQ(import::packAhead(files, map, {{u"id.tm6", 397}, {u"icon_0.png", std::nullopt}}), nullptr);
    // ...after it, it does not matter.
    EXPECT_NE(import::packAhead(files, map, {{u"zeta.png", std::nullopt}}), nullptr);
}

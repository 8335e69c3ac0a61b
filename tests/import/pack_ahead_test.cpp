// Packing begun early finds where the finished file will stand in the
// archive: after the files that sort before it, written or still to come.
#include <gtest/gtest.h>

#include <fstream>

#include "../pictures/picture_fixtures.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "filedriver/ZarnArchive.h"
#include "import/FolderPacker.h"
#include "import/IconCopier.h"
#include "import/ImportConfig.h"
#include "zarn/WorkerPool.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace {

void writeSized(const std::u16string& path, size_t size)
{
    std::ofstream(zarn::toNarrow(path), std::ios::binary) << std::string(size, 'm');
}

void writeBytes(const std::u16string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(zarn::toNarrow(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string readFile(const std::u16string& path)
{
    std::ifstream in(zarn::toNarrow(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct QuietReporter : import::ProgressCallback {
    bool refresh() override { return true; }
    void resetSteps() override {}
    void messageV(import::MessageKind, bool, const char*, va_list) override {}
};

filedriver::ArchiveOptions sheetOptions()
{
    filedriver::ArchiveOptions options;
    options.blockSize = 4096;
    options.compressionLevel = 6;
    return options;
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

// Icons that are converted (an ICO picture) or made from the built-in icon
// (a picture that is missing, or that no reader takes) have their sizes known
// before they are copied, so the map file is packed early: its blocks fit
// where it stands, and the archive is the one made without them.
TEST(PackAhead, ConvertedAndMissingIconsLetTheMapBePackedEarly)
{
    if (zarn::WorkerPool::cores() < 2)
        GTEST_SKIP() << "one core: nothing is packed early";
    std::u16string folder = filedriver::tempFolder() + u"pack_ahead_icons/";
    filedriver::removePath(folder);
    filedriver::makeDirectories(folder + u"pictures/");
    using namespace picture_fixtures;
    writeBytes(folder + u"pictures/pin.ico", icoFile({{16, 16, 32, bmpEntry(pattern(16, 16), 32)}}));
    writeBytes(folder + u"pictures/text.ico", {'h', 'i', '\n'});
    writeSized(folder + u"pictures/plain.png", 79);
    std::string models;
    const char16_t* pictures[] = {u"pin.ico", u"missing.png", u"text.ico", u"plain.png", u"gone.ico"};
    for (size_t i = 0; i < std::size(pictures); ++i)
        models += "<model index=\"" + std::to_string(i) + "\">" +
                  (i > 0 ? "<distinct_style>kind" + std::to_string(i) + "</distinct_style>" : "") +
                  "<pixmap_original>" +
                  zarn::toNarrow(folder + u"pictures/" + pictures[i]) +
                  "</pixmap_original><drawer type=\"icon\"><props>34|17|50|icon_" + std::to_string(i) +
                  ".png</props></drawer></model>\n";
    std::ofstream(zarn::toNarrow(folder + u"config.xml"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings><import><purpose>import</purpose>"
           "<version>1002</version><id>icons</id><name>Icons</name><driver>ZARNCSV_DRIVER</driver>"
           "<open_config>points.csv</open_config><packed>yes</packed><meaning>icon</meaning>\n"
        << models << "</import></settings>\n";
    import::ImportConfig config;
    ASSERT_TRUE(config.loadXml(folder + u"config.xml"));

    import::RunFiles files(folder);
    std::u16string map = folder + u"import.mef";
    writeSized(map, 50000);
    files.written(map);
    std::vector<import::UpcomingFile> upcoming = import::upcomingIcons(config.styles(), files);
    ASSERT_EQ(upcoming.size(), std::size(pictures));
    for (const auto& icon : upcoming)
        EXPECT_TRUE(icon.size.has_value()) << zarn::toNarrow(icon.name);
    auto ahead = import::packAhead(files, map, upcoming);
    ASSERT_NE(ahead, nullptr);
    ahead->waitAll();

    QuietReporter reporter;
    // A plain PNG that is missing is not copied; the ICO pictures that are
    // missing or unreadable become the built-in icon.
    EXPECT_EQ(import::copyIcons(config.styles(), files, reporter), 4);
    for (const auto& icon : upcoming)
        EXPECT_EQ(filedriver::exists(folder + icon.name, false) ? filedriver::fileSize(folder + icon.name) : 0,
                  *icon.size)
            << zarn::toNarrow(icon.name);
    std::vector<std::u16string> written = files.writtenFiles();
    uint64_t start = 0;
    for (const auto& file : written)
        if (zarn::fileName(file) < u"import.mef")
            start += filedriver::fileSize(file);
    EXPECT_TRUE(ahead->fits(map, start, 50000, sheetOptions()));
    filedriver::ZarnArchive::create(folder + u"plain.mca", written, sheetOptions());
    filedriver::ZarnArchive::create(folder + u"ahead.mca", written, sheetOptions(), {}, {ahead.get()});
    EXPECT_EQ(ahead->takenEnd(), ahead->coveredEnd());
    EXPECT_EQ(readFile(folder + u"ahead.mca"), readFile(folder + u"plain.mca"));
    filedriver::removePath(folder);
}

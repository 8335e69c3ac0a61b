// --check on sound and damaged sheets, and damaged archives for every action.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "filedriver/ZarnArchive.h"
#include "inspect_support.h"

using namespace inspect_test;
using testing::HasSubstr;

namespace {

// Reads four bytes at an offset in host byte order; the caller must keep at + 4 within bytes.
uint32_t u32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void setU32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Where the compressed bytes of the block holding a file's first byte lie.
struct BlockSpan {
    // Absolute position of the block's compressed bytes within the archive.
    size_t offset = 0;
    size_t size = 0;
};

// Finds the file's block index by dividing its start by the block size. It then adds the
// compressed sizes of all earlier blocks from the block table, four bytes per block, to the data
// offset. For block 2 that gives dataOffset + size[0] + size[1], with size[2] as the span's size.
BlockSpan blockOfFile(const std::string& archivePath, const std::string& bytes, const std::u16string& name)
{
    filedriver::ZarnArchive archive(zarn::toWide(archivePath));
    int32_t index = archive.findFile(name);
    // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function that
    // returns a value.
    EXPECT_GE(index, 0);
    uint32_t block = archive.fileStart(uint32_t(index)) / archive.header().blockSize;
    const auto& head = archive.header();
    size_t offset = head.dataOffset;
    for (uint32_t b = 0; b < block; ++b)
        offset += u32At(bytes, head.blockTableOffset + 4 * b);
    return {offset, u32At(bytes, head.blockTableOffset + 4 * block)};
}

// The eight files of an imported sheet; each one's block is damaged in turn.
const char* const sheetFiles[] = {"import.mef", "import.ttr", "tie_2_m2d.tth", "tie_2_d2m.tth",
                                  "id.tm6", "tobrin_config.dcb", "tobrin_config.xml", "icon_1.png"};

}  // namespace

TEST(InspectCheck, SoundSheetsPass)
{
    Workspace ws;
    // true yields the archive sheet.mca and false the unpacked folder named "folder", as the paths
    // used below show.
    importPlaces(ws, "sheet", true);
    importPlaces(ws, "folder", false);
    for (const char* sheet : {"sheet.mca", "folder"}) {
        ProgramRun run = inspect(ws, std::string(sheet) + " --check");
        EXPECT_EQ(run.code, 0) << sheet << "\n" << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("OK: 5 objects, 5 rows")) << sheet;
    }
}

// A byte flipped inside the compressed block of each kind of file: the block
// no longer inflates, and the check names the file.
TEST(InspectCheck, FindsAFlippedByteInTheArchiveBlockOfEachFileKind)
{
    Workspace ws;
    importPlaces(ws, "sheet", true);
    const std::string good = readAll(ws.path("sheet.mca"));
    for (const char* file : sheetFiles) {
        BlockSpan span = blockOfFile(ws.path("sheet.mca").string(), good, zarn::toWide(file));
        ASSERT_GT(span.size, 8u) << file;
        std::string bytes = good;
        // Flips bit 0x10 of the middle byte of that block; each pass starts again from the good
        // bytes, so only one byte differs.
        bytes[span.offset + span.size / 2] = char(bytes[span.offset + span.size / 2] ^ 0x10);
        writeFile(ws.path("bad.mca"), bytes);
        ProgramRun run = inspect(ws, "bad.mca --check");
        EXPECT_EQ(run.code, 1) << file << "\n" << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(std::string("'") + file + "' cannot be read")) << file << "\n" << run.out;
        EXPECT_THAT(run.out, HasSubstr("is damaged")) << file;
    }
}

// In an unpacked folder nothing guards the bytes: a flipped byte is found
// where it breaks a file's structure or a cross-check.
TEST(InspectCheck, FindsAFlippedByteInEachFileKindOfAFolder)
{
    Workspace ws;
    importPlaces(ws, "folder", false);
    struct Case {
        const char* file;
        std::function<size_t(const std::string&)> where;  // offset of the byte to flip
        const char* finding;
    };
    // at gives a fixed offset, and inText gives the first occurrence of a text. A missing text
    // yields npos, which the ASSERT_LT below rejects.
    auto at = [](size_t offset) { return [offset](const std::string&) { return offset; }; };
    auto inText = [](const char* text) { return [text](const std::string& b) { return b.find(text); }; };
    // A payload byte of the first slot that holds one row (the link tables'
    // layout: header, 65-byte column headers, then slots of S bytes whose
    // byte 0 is the row's signature, below 0x80).
    auto inFirstRow = [](size_t payloadByte) {
        // Reads the slot count at 16, the slot size at 20 and the first slot's offset at 36, then
        // walks the slots to the first one holding a row. With none found it returns b.size(),
        // which the ASSERT_LT below rejects.
        return [payloadByte](const std::string& b) {
            uint32_t slots = u32At(b, 16), size = u32At(b, 20), first = u32At(b, 36);
            for (uint32_t i = 0; i < slots; ++i) {
                size_t at = first + size_t(i) * size;
                if (static_cast<uint8_t>(b[at]) < 0x80)
                    return at + payloadByte;
            }
            return b.size();
        };
    };
    // Most cases break a file's own structure. The payload flips in the link tables keep their
    // layout but break the cross-check between the two directions, and the .dcb flip makes it
    // disagree with the .xml.
    const std::vector<Case> cases = {
        {"import.mef", at(0), "import.mef"},
        {"import.ttr", at(0), "import.ttr"},
        {"tie_2_m2d.tth", at(1), "tie_2_m2d.tth"},
        {"tie_2_d2m.tth", at(2), "tie_2_d2m.tth"},
        {"tie_2_m2d.tth", inFirstRow(1), "does not lead back"},  // the row's ID
        {"tie_2_d2m.tth", inFirstRow(3), "does not lead back"},  // the object's number
        {"id.tm6", inText("<sheet>"), "id.tm6"},
        {"id.tm6", [](const std::string& b) { return b.find("<boundary>") + 11; }, "id.tm6"},
        {"tobrin_config.xml", inText("<import>"), "tobrin_config.xml"},
        {"tobrin_config.dcb", inText("inspect_sheet"), "tobrin_config.dcb and tobrin_config.xml describe different"},
        {"icon_1.png", at(1), "icon_1.png"},
    };
    for (const auto& c : cases) {
        std::string path = ws.path(std::string("folder/") + c.file).string();
        const std::string good = readAll(path);
        size_t offset = c.where(good);
        ASSERT_LT(offset, good.size()) << c.file;
        std::string bytes = good;
        bytes[offset] = char(bytes[offset] ^ 0x04);
        writeFile(path, bytes);
        ProgramRun run = inspect(ws, "folder --check");
        // The good bytes are written back right after the run, so each case damages exactly one
        // file.
        writeFile(path, good);
        EXPECT_EQ(run.code, 1) << c.file << "\n" << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.finding)) << c.file << "\n" << run.out;
    }
}

// The damaged archives of the archive's own tests: each gives one error line
// (exit 1) for a reading action, and never a crash.
TEST(InspectCheck, DamagedArchivesGiveOneErrorLineEach)
{
    Workspace ws;
    importPlaces(ws, "sheet", true);
    const std::string good = readAll(ws.path("sheet.mca"));
    // Two header words of the undamaged archive, used below as positions by the block-table and
    // data cases.
    const uint32_t blockTable = u32At(good, 48), data = u32At(good, 52);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"short header", [](std::string& b) { b.resize(30); }, "failed to load ArchiveHeader"},
        {"magic", [](std::string& b) { b[3] = 0x43; }, "magic check failed"},
        {"version", [](std::string& b) { setU32(b, 4, 2); }, "version not supported"},
        {"compression", [](std::string& b) { setU32(b, 12, 7); }, "compression type not supported"},
        {"size table offset", [](std::string& b) { setU32(b, 36, 64); }, "bad length of file"},
        {"truncated", [](std::string& b) { b.resize(b.size() - 10); }, "integrity check failed in ArchiveHeader"},
        {"huge file count", [](std::string& b) { setU32(b, 8, 0x40000000); }, "integrity check failed"},
        {"name offset", [](std::string& b) { setU32(b, 44, u32At(b, 44) + 2); }, "integrity check failed"},
        {"property count", [](std::string& b) { setU32(b, 32, 500); }, "integrity check failed"},
        {"block size", [](std::string& b) { setU32(b, 16, 0); }, "block size not supported"},
        {"block count", [](std::string& b) { setU32(b, 24, 3000000); }, "number of blocks does not match"},
        {"file sizes", [](std::string& b) { setU32(b, 60, u32At(b, 60) + 1); }, "file sizes do not add up"},
        {"block above largest", [=](std::string& b) { setU32(b, blockTable, u32At(b, 20) + 1); },
         "integrity failed"},
        {"garbage block", [=](std::string& b) { for (size_t i = data; i < data + 40; ++i) b[i] = char(0x5A); },
         "is damaged"},
        {"stored but zlib", [](std::string& b) { setU32(b, 12, 0); }, "is damaged"},
    };
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        writeFile(ws.path("bad.mca"), bytes);
        // The export and extract actions must fail with exactly one line on standard error.
        for (const char* action : {"--geojson -", "--extract unpacked"}) {
            ProgramRun run = inspect(ws, std::string("bad.mca ") + action);
            EXPECT_EQ(run.code, 1) << c.what << " " << action << "\n" << run.err;
            EXPECT_EQ(lines(run.err).size(), 1u) << c.what << " " << action << "\n" << run.err;
            EXPECT_THAT(run.err, HasSubstr(c.message)) << c.what << " " << action << "\n" << run.err;
        }
        // The check and the plain summary may report on either stream, so only the message's
        // presence is checked.
        for (const char* action : {"--check", ""}) {
            ProgramRun run = inspect(ws, std::string("bad.mca ") + action);
            EXPECT_EQ(run.code, 1) << c.what << " " << action << "\n" << run.out << run.err;
            EXPECT_THAT(run.out + run.err, HasSubstr(c.message)) << c.what << " " << action;
        }
        // Removes whatever --extract may have created, so the next case starts without it.
        fs::remove_all(ws.path("unpacked"));
    }
}

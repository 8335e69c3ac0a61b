// Packing and reading a ".mca" archive, side by side with plain zlib over the
// same bytes in the same 4096-byte blocks:
//   pack: ZarnArchive::create at level 9   vs  compress2(level 9) per block
//   read: every entry through ArchiveCursor vs  uncompress() of every block
// Each figure is the best of a few interleaved rounds.
//
// Usage: bench_archive [megabytes = 100] [rounds = 3]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "filedriver/ZarnArchive.h"
#include "zarn/text.h"

using namespace filedriver;

namespace {

// The archive and the zlib baseline both cut the data into blocks of this size, so both compress
// the same slices; the block count in main is also derived from it.
constexpr uint32_t blockSize = 4096;

// Wall-clock and processor time of one measured step. The machine may be
// shared: processor time is the steadier of the two figures.
struct Timer {
    // Both members are stamped when a Timer is built, so assigning a fresh Timer() restarts the
    // measurement.
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
};

// Keeps the smallest wall and processor time seen over all rounds; the 1e9 starting values make
// the first take always replace them.
struct Best {
    double wall = 1e9;
    double cpu = 1e9;
    void take(const Timer& t)
    {
        // take measures from the Timer's stamps up to now, so it must be called right after the
        // measured step.
        wall = std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t.wall).count());
        cpu = std::min(cpu, double(std::clock() - t.cpu) / CLOCKS_PER_SEC);
    }
};

// Xorshift generator with a fixed seed: every run makes the same files with the same kinds, sizes
// and contents, and next returns the low 32 bits of the 64-bit state.
struct Rng {
    uint64_t x = 88172645463325252ull;
    uint32_t next()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return uint32_t(x);
    }
};

// The kinds of files an output folder holds: attribute text, map records
// (small integers), index tables, pictures (not compressible), and empty ones.
std::string makeContent(int kind, size_t size, Rng& rng)
{
    std::string out;
    out.reserve(size);
    static const char* words[] = {"Hauptstrasse", "Bahnhof", "Kirche", "Apotheke", "12", "4711",
                                  "Restaurant", "Museum", "Parkplatz", "Tankstelle", ";", "\r\n"};
    switch (kind) {
    case 0:
        // Whole words from the list of 12, each followed by a space; the last word can overshoot
        // size, which the resize below trims.
        while (out.size() < size) {
            out += words[rng.next() % 12];
            out += ' ';
        }
        break;
    case 1:
        // Values below 300 are stored as two bytes, low byte first, so the high byte is only 0 or
        // 1; for example, 299 gives 0x2B then 0x01.
        while (out.size() < size) {
            uint32_t v = rng.next() % 300;
            out += char(v & 0xFF);
            out += char(v >> 8);
        }
        break;
    case 2:
        // A counter rising by 37 plus a random 0 to 7, written as 4 raw bytes in the machine's
        // byte order.
        for (uint32_t i = 0; out.size() < size; ++i) {
            uint32_t v = i * 37 + (rng.next() & 7);
            out.append(reinterpret_cast<const char*>(&v), 4);
        }
        break;
    default:
        while (out.size() < size)
            out += char(rng.next() >> 24);
        break;
    }
    // Trims the overshoot left by appending whole words or 2- and 4-byte units, so the content is
    // exactly size bytes.
    out.resize(size);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 100;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::u16string folder = tempFolder() + u"bench/";
    makeDirectories(folder);

    // The files, and their concatenation for the zlib baseline.
    Rng rng;
    std::vector<std::u16string> files;
    std::vector<size_t> sizes;
    std::string all;
    // A megabytes value of 0 gives a target of 0, so the loop below makes no files.
    const size_t target = megabytes << 20;
    while (all.size() < target) {
        int kind = int(rng.next() % 8);
        // Of the 8 outcomes, 0 to 2 give text (3 in 8), 3 to 4 give records, 5 to 6 give index
        // tables and 7 gives pictures (1 in 8).
        kind = kind < 3 ? 0 : kind < 5 ? 1 : kind < 7 ? 2 : 3;
        // One file in five is below 64 bytes; the rest are below 2 << 20 = 2097152 bytes.
        size_t size = rng.next() % 5 == 0 ? rng.next() % 64 : rng.next() % (2 << 20);
        if (rng.next() % 20 == 0)
            size = 0;
        // Clips the last file so the total is exactly the target; with 1 MiB left, a 1.5 MiB draw
        // becomes 1 MiB.
        size = std::min(size, target - all.size());
        std::string content = makeContent(kind, size, rng);
        std::u16string path = folder + u"f" + zarn::toWide(std::to_string(files.size())) + u".dat";
        FileDriver out(path, OpenWriteCreate);
        out.write(content.data(), uint32_t(content.size()));
        files.push_back(path);
        sizes.push_back(size);
        // Contents are concatenated in file order, which is the order the archive reading loop
        // refills readBack, so the two can be compared byte for byte.
        all += content;
    }
    std::printf("%zu files, %.1f MB, block size %u, level 9\n", files.size(), all.size() / 1048576.0,
                blockSize);

    std::u16string archive = tempFolder() + u"bench.mca";
    ArchiveOptions options;
    options.blockSize = blockSize;
    options.compressionLevel = 9;
    // Ceiling division; 10000 bytes give 3 blocks, the last one holding 1808 bytes.
    size_t blocks = (all.size() + blockSize - 1) / blockSize;
    std::vector<std::vector<uint8_t>> packed(blocks);
    // Both readers fill a buffer of the whole contents.
    std::string restored(all.size(), '\0');
    std::string readBack(all.size(), '\0');

    Best pack, zlibPack, read, zlibRead;
    size_t compressedBytes = 0;
    // Each round runs the four steps in the same order (zlib pack, archive pack, zlib read,
    // archive read), and each Best keeps its own minimum.
    for (int round = 0; round < rounds; ++round) {
        Timer start;
        for (size_t b = 0; b < blocks; ++b) {
            size_t length = std::min<size_t>(blockSize, all.size() - b * blockSize);
            // compressBound gives the worst-case room; compress2 lowers room to the bytes it
            // actually wrote, and the second resize shrinks the block to that size.
            uLongf room = compressBound(length);
            packed[b].resize(room);
            compress2(packed[b].data(), &room, reinterpret_cast<const Bytef*>(all.data()) + b * blockSize,
                      length, 9);
            packed[b].resize(room);
        }
        zlibPack.take(start);

        start = Timer();
        ZarnArchive::create(archive, files, options);
        pack.take(start);

        start = Timer();
        // Reset each round so it holds one round's total, not a sum over rounds.
        compressedBytes = 0;
        for (size_t b = 0; b < blocks; ++b) {
            // The last block may be shorter than blockSize, so its expected length is the
            // remainder.
            uLongf length = std::min<size_t>(blockSize, all.size() - b * blockSize);
            uncompress(reinterpret_cast<Bytef*>(restored.data()) + b * blockSize, &length,
                       packed[b].data(), packed[b].size());
            compressedBytes += packed[b].size();
        }
        zlibRead.take(start);

        start = Timer();
        size_t at = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            std::string name = "/f";
            // Entry names follow the same "f<i>.dat" naming used when the files were written,
            // appended to the archive path.
            name.append(std::to_string(i)).append(".dat");
            FileDriver in(archive + zarn::toWide(name), OpenRead);
            // Empty entries are opened but not read; every other entry must return its full size.
            if (sizes[i] > 0 && in.read(readBack.data() + at, uint32_t(sizes[i])) != sizes[i]) {
                std::printf("short read of entry %zu\n", i);
                return 1;
            }
            at += sizes[i];
        }
        read.take(start);
        // Checked after the timing ends, so the comparison adds nothing to the figures.
        if (readBack != all || restored != all) {
            std::printf("the contents read back differ\n");
            return 1;
        }
    }
    double mb = all.size() / 1048576.0;
    std::printf("archive %.1f MB (zlib blocks alone %.1f MB)\n", fileSize(archive) / 1048576.0,
                compressedBytes / 1048576.0);
    std::printf("%-6s %-5s %12s %12s %7s %7s\n", "", "time", "ZarnArchive", "zlib direct", "ratio",
                "target");
    // A ratio above 1 means the archive is slower than plain zlib; the targets are printed as text
    // and are not checked.
    auto line = [](const char* what, const char* kind, double ours, double peer, const char* target) {
        std::printf("%-6s %-5s %10.3f s %10.3f s %7.3f %7s\n", what, kind, ours, peer, ours / peer, target);
    };
    line("pack", "cpu", pack.cpu, zlibPack.cpu, "1.15");
    line("pack", "wall", pack.wall, zlibPack.wall, "1.15");
    line("read", "cpu", read.cpu, zlibRead.cpu, "1.25");
    line("read", "wall", read.wall, zlibRead.wall, "1.25");
    std::printf("throughput (cpu): pack %.1f vs %.1f MB/s, read %.1f vs %.1f MB/s\n", mb / pack.cpu,
                mb / zlibPack.cpu, mb / read.cpu, mb / zlibRead.cpu);
    removeTempFolder();
    return 0;
}

/*
 * Builds a TTH table in two passes over the same rows. key() keeps the packed keys, spilling them
 * in blocks of 65536 to a temporary file. write() must then give the same keys in the same order,
 * with their data. Each row, tagged with its slot and row number, goes into an in-memory run,
 * which is sorted by slot and spilled to a second temporary file when full. complete() merges the
 * runs in slot order through RowMerge twice: first to choose the signature modulus, then to write
 * the slot, chain and worst-case areas. Finally it rewrites the header with their offsets.
 */
#include "tie_driver/TthFileCreate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace tie_engine {

namespace {

constexpr uint32_t none = 0xFFFFFFFFu;
constexpr int firstModulus = 3;
constexpr int lastModulus = 126;
// Every area must end at or below this value, because file offsets are passed to seek as int32_t.
constexpr uint64_t fileLimit = 0x7FFFFFFF;  // files stay below 2 GiB
// Keys of the key pass held before they go to the temporary file.
constexpr size_t keyBufferCount = 1 << 16;
// Bytes read ahead from each run while merging.
constexpr uint32_t mergeChunk = 1 << 16;
// Bytes gathered before the slot or chain area is written.
constexpr uint32_t areaChunk = 1 << 18;

// Which m of 3..126 divide d (bit m of a 128-bit set). Two keys of a slot
// get equal signatures under m exactly when m divides their difference.
using ModulusSet = std::array<uint64_t, 2>;

// m divides d exactly when, for every prime q, q's exponent in m is at most
// its exponent in d. allowedBy(q, e) is the set of m whose exponent of q is
// at most e.
constexpr uint64_t smallPrimes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41, 43,  47,
                                    53, 59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113};
constexpr int primeCount = sizeof(smallPrimes) / sizeof(smallPrimes[0]);
constexpr int maxExponent = 6;  // 2^6 = 64 is the highest prime power below 127

// Built once: sets[i][e] holds every m from 3 to 126 whose exponent of the i-th prime is at most
// e. The primes run up to 113, the last prime below 127, so every m in the range factors over
// them.
struct AllowedTable {
    ModulusSet sets[primeCount][maxExponent + 1];
    AllowedTable() {
        for (int i = 0; i < primeCount; ++i) {
            for (int e = 0; e <= maxExponent; ++e) {
                ModulusSet set{0, 0};
                for (int m = firstModulus; m <= lastModulus; ++m) {
                    int exponent = 0;
                    for (int v = m; v % int(smallPrimes[i]) == 0; v /= int(smallPrimes[i]))
                        ++exponent;
                    if (exponent <= e)
                        set[m / 64] |= uint64_t(1) << (m % 64);
                }
                sets[i][e] = set;
            }
        }
    }
};

template <size_t I>
inline void restrictBy(uint64_t d, const AllowedTable& table, ModulusSet& set) {
    // The exponent of q in d is capped at 6, since no m from 3 to 126 has a higher one, so the
    // table row always exists. For example, d = 12 gives exponent 2 for q = 2 and exponent 1 for q
    // = 3, and intersecting over all primes leaves m = 3, 4, 6 and 12.
    constexpr uint64_t q = smallPrimes[I];
    int exponent = 0;
    if (d % q == 0) {
        for (uint64_t v = d; exponent < maxExponent && v % q == 0; v /= q)
            ++exponent;
    }
    set[0] &= table.sets[I][exponent][0];
    set[1] &= table.sets[I][exponent][1];
}

template <size_t... I>
inline ModulusSet dividingModuli(uint64_t d, std::index_sequence<I...>) {
    static const AllowedTable table;
    ModulusSet set{~uint64_t(0) << firstModulus, ~uint64_t(0) >> (127 - lastModulus)};  // 3..126
    (restrictBy<I>(d, table, set), ...);
    return set;
}

// Which m of 3..126 divide d (d != 0).
inline ModulusSet dividingModuli(uint64_t d) {
    return dividingModuli(d, std::make_index_sequence<primeCount>());
}

bool isPrime(uint64_t n) {
    if (n < 2)
        return false;
    if (n % 2 == 0)
        return n == 2;
    for (uint64_t f = 3; f * f <= n; f += 2) {
        if (n % f == 0)
            return false;
    }
    return true;
}

// Rows in the run buffers are written with memcpy in host byte order, so they are read back the
// same way here; only the table file itself uses fixed byte orders.
uint32_t getU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t getU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

uint64_t TthFileCreate::runBudget = 4u << 20;

// Returns the smallest prime at or above n, or 2 for n below 2: 10 gives 11, and 11 gives 11. The
// loop ends only when no 32-bit prime is left, and then it throws.
uint32_t TthFileCreate::closestGreatherPrime(uint32_t n) {
    if (n < 2)
        return 2;
    for (uint64_t p = n; p <= 0xFFFFFFFFu; ++p) {
        if (isPrime(p))
            return uint32_t(p);
    }
    ZARN_THROW("TthFileCreate::closestGreatherPrime too big file!");
}

TthFileCreate::TthFileCreate(const std::u16string& filePath, const std::vector<TthColumn>& all,
                             uint32_t expectedRows)
    : path(filePath) {
    size_t keyColumns = 0;
    for (const TthColumn& c : all) {
        if (!tthTypeSupported(c.type))
            ZARN_THROW("TthFileCreate::completeFileHdr type not supported");
        keyColumns += c.key ? 1 : 0;
    }
    // The header stores the key count in one byte and the data count in two, which sets these
    // bounds.
    if (keyColumns > 0xFF || all.size() - keyColumns > 0xFFFF)
        ZARN_THROW("TthFileCreate::completeFileHdr too many columns");
    columns = TthParserInt(all);

    hdr.keyCount = uint8_t(columns.keyCount());
    hdr.dataCount = uint16_t(columns.dataCount());
    // There is one slot per expected row, rounded up to a prime. expectedRows only sizes the slots
    // and the runs; it does not limit how many rows are written.
    hdr.slotCount = closestGreatherPrime(expectedRows);
    hdr.chainItemSize = columns.payloadSize() + 1;
    hdr.slotSize = std::max<uint32_t>(4, hdr.chainItemSize);
    // The column headers come right after the 48-byte header, so for the four m2d columns the
    // slots start at 48 + 4 × 65 = 308.
    hdr.slotOffset = tthHeaderSize + tthColumnHeaderSize * uint32_t(all.size());
    if (hdr.slotOffset + uint64_t(hdr.slotSize) * hdr.slotCount > fileLimit)
        ZARN_THROW("TthFileCreate::closestGreatherPrime too big file!");

    file = filedriver::FileDriver(path, filedriver::OpenReadWriteCreate);
    // The header is written now with the chain and worst offsets still 0, and complete() rewrites
    // it; a table that is never completed reads as empty.
    writeFileHdr();
    writeColHdrs();

    slotOf = TthModulo(hdr.slotCount);
    payload.resize(columns.payloadSize());
    // Row layout in the runs: slot (4 bytes), row number (4), packed key (8), then the raw key
    // values (4 bytes each) only when the packed key cannot give them back, then the payload. The
    // m2d key packs into 40 bits, so its rows are 16 + 3 = 19 bytes.
    keyValuesAt = columns.keyUnpacks() ? 0 : 16;
    payloadAt = 16 + (columns.keyUnpacks() ? 0 : 4 * uint32_t(columns.keyCount()));
    rowSize = payloadAt + columns.payloadSize();
    // Each row costs rowSize bytes plus an 8-byte runOrder entry. With the default 4 MiB budget
    // and 19-byte rows, that gives 4194304 / 27 = 155344 rows, but never more than expectedRows +
    // 1, so a small table keeps all its rows in one run.
    runRows = uint32_t(std::clamp<uint64_t>(runBudget / (rowSize + 8), 1, uint64_t(expectedRows) + 1));
}

TthFileCreate::~TthFileCreate() = default;

void TthFileCreate::writeColHdrs() {
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const TthColumn& c) {
        uint8_t h[tthColumnHeaderSize] = {};
        h[0] = uint8_t(c.type);
        // Names are cut to 63 bytes, so the 64-byte name field always keeps a terminating zero.
        std::memcpy(h + 1, c.name.data(), std::min<size_t>(c.name.size(), 63));
        bytes.insert(bytes.end(), h, h + tthColumnHeaderSize);
    };
    // Key columns go first and data columns after them, whatever their order in the list given.
    for (const TthColumn& c : columns.keyColumns())
        add(c);
    for (const TthColumn& c : columns.dataColumns())
        add(c);
    if (bytes.empty())
        return;
    if (file.seek(tthHeaderSize, filedriver::FromBegin) != int32_t(tthHeaderSize) ||
        file.write(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        ZARN_THROW("TthFileCreate::writeColHdrs cannot write to file '%ls'", path.c_str());
}

void TthFileCreate::writeFileHdr() {
    uint8_t bytes[tthHeaderSize];
    hdr.store(bytes);
    if (file.seek(0, filedriver::FromBegin) != 0)
        ZARN_THROW("TthFileCreate::writeFileHdr cannot seek main file '%ls'", path.c_str());
    if (file.write(bytes, tthHeaderSize) != tthHeaderSize)
        ZARN_THROW("TthFileCreate::writeFileHdr cannot write to file '%ls'", path.c_str());
}

void TthFileCreate::checkKey(TthValues keyValues, const char* method) const {
    if (keyValues.size() != columns.keyCount())
        ZARN_THROW("TthFileCreate::%s size of _keyNfo is not same as size of key", method);
    // Because packKey only ORs shifted values, a key value over its column's limit is refused
    // here, before it could spill into the next column's bits.
    if (columns.firstKeyOverLimit(keyValues) >= 0)
        ZARN_THROW("TthFileCreate::key has value limit exceeded");
}

// The data values are not used in the key pass; only the packed key is kept, so that the write
// pass can be checked against it.
void TthFileCreate::key(TthValues keyValues, TthValues) {
    if (stage != Stage::keys)
        ZARN_THROW("TthFileCreate::key cannot call key() now");
    checkKey(keyValues, "key");
    // A full buffer of 65536 keys goes to the temporary file first, so memory stays bounded
    // however many rows there are.
    if (keys.size() == keyBufferCount)
        flushKeys();
    keys.push_back(columns.packKey(keyValues));
    ++keyCount;
}

void TthFileCreate::flushKeys() {
    if (!keyFile.isOpen())
        keyFile = filedriver::FileDriver(u"", filedriver::OpenTemporary);
    uint32_t bytes = uint32_t(keys.size() * sizeof(uint64_t));
    if (keyFile.write(keys.data(), bytes) != bytes)
        ZARN_THROW("TthFileCreate::key cannot write the working file of '%ls'", path.c_str());
    keysSpilled += keys.size();
    keys.clear();
}

// The write pass's key at the current row, as the key pass gave it.
uint64_t TthFileCreate::nextKeyOfKeyPass() {
    // This runs once, at the first write() call, and only when keys were spilled. Without
    // spilling, every key is still in the buffer, and keyAt walks through it directly.
    if (keysMatched == 0 && keysSpilled > 0 && keysRead == 0) {
        // The keys still in the buffer come last: the file gets them too and
        // is read from its start.
        flushKeys();
        if (keyFile.seek(0, filedriver::FromBegin) != 0)
            ZARN_THROW("TthFileCreate::write cannot read the working file of '%ls'", path.c_str());
    }
    // Once the buffer is used up, the next block of at most 65536 keys is read from the file and
    // keyAt restarts at 0.
    if (keyAt == keys.size() && keysRead < keysSpilled) {
        size_t n = size_t(std::min<uint64_t>(keyBufferCount, keysSpilled - keysRead));
        keys.resize(n);
        uint32_t bytes = uint32_t(n * sizeof(uint64_t));
        if (keyFile.read(keys.data(), bytes) != bytes)
            ZARN_THROW("TthFileCreate::write cannot read the working file of '%ls'", path.c_str());
        keysRead += n;
        keyAt = 0;
    }
    return keys[keyAt];
}

void TthFileCreate::write(TthValues keyValues, TthValues dataValues) {
    if (stage == Stage::completed)
        ZARN_THROW("TthFileCreate::write cannot call write() now");
    stage = Stage::writing;
    checkKey(keyValues, "write");
    if (dataValues.size() != columns.dataCount())
        ZARN_THROW("TthFileCreate::write size of _dataNfo is not same as size of data");
    uint64_t packed = columns.packKey(keyValues);
    // Checking keysMatched against keyCount first keeps keys[keyAt] from being read past the last
    // key.
    if (keysMatched == keyCount)
        ZARN_THROW("TthFileCreate::write invalid hashing ... write() called more times than key()?");
    // The rows come again in the order of the key pass; a row whose data is
    // refused below still takes its place (and complete() then fails).
    if (nextKeyOfKeyPass() != packed)
        ZARN_THROW("TthFileCreate::write invalid hashing ... unseen key() in write() call");
    ++keyAt;
    ++keysMatched;
    columns.payloadWrite(dataValues, payload.data());

    // The run buffer is allocated on the first row. spillRun keeps it for the next run; only
    // RowMerge and complete() release it.
    if (run.empty())
        run.resize(uint64_t(rowSize) * runRows);
    uint8_t* row = run.data() + uint64_t(rowSize) * runCount;
    // slotOf computes packed mod slotCount by multiplication. The stored row number is the row's
    // position in the write pass, which later keeps the rows of a slot in their original order
    // across runs.
    uint32_t s = slotOf(packed);
    std::memcpy(row, &s, 4);
    std::memcpy(row + 4, &written, 4);
    std::memcpy(row + 8, &packed, 8);
    if (keyValuesAt != 0)
        std::memcpy(row + keyValuesAt, keyValues.data(), 4 * keyValues.size());
    std::memcpy(row + payloadAt, payload.data(), payload.size());
    ++written;
    if (++runCount == runRows)
        spillRun();
}

// Orders the run by slot, rows of a slot in their order.
void TthFileCreate::sortRun() {
    // Sorting by slot << 32 | index orders rows by slot and, within a slot, by position in the
    // run. For example, rows at indices 0, 1, 2 with slots 7, 3, 7 sort to 1, 0, 2.
    runOrder.resize(runCount);
    for (uint32_t i = 0; i < runCount; ++i)
        runOrder[i] = uint64_t(getU32(run.data() + uint64_t(rowSize) * i)) << 32 | i;
    std::sort(runOrder.begin(), runOrder.end());
}

void TthFileCreate::spillRun() {
    sortRun();
    if (!runFile.isOpen())
        runFile = filedriver::FileDriver(u"", filedriver::OpenTemporary);
    std::vector<uint8_t> out;
    out.reserve(areaChunk + rowSize);
    // Rows are copied in sorted order and written in pieces of about 256 KiB. The run's row count
    // is recorded so that the merge can find where each run starts.
    for (size_t i = 0; i < runOrder.size(); ++i) {
        const uint8_t* row = run.data() + uint64_t(rowSize) * uint32_t(runOrder[i]);
        out.insert(out.end(), row, row + rowSize);
        if (out.size() >= areaChunk || i + 1 == runOrder.size()) {
            if (runFile.write(out.data(), uint32_t(out.size())) != out.size())
                ZARN_THROW("TthFileCreate::write cannot write the working file of '%ls'", path.c_str());
            out.clear();
        }
    }
    spilledRuns.push_back(runCount);
    runCount = 0;
}

// The rows of every run in slot order (rows of a slot in their order), from
// the start as often as asked.
class TthFileCreate::RowMerge {
public:
    explicit RowMerge(TthFileCreate& owner) : w(owner) {
        if (!w.spilledRuns.empty() && w.runCount > 0)
            w.spillRun();  // the last run joins the others in the file
        else if (w.spilledRuns.empty())
            w.sortRun();   // everything fits in memory
        // Once the rows live in the run file, the in-memory run is released; next() only reads it
        // when no run was spilled.
        if (!w.spilledRuns.empty()) {
            w.run = {};
            w.runOrder = {};
        }
        sources.resize(w.spilledRuns.size());
        current.resize(w.rowSize);
    }

    // Runs lie back to back in the run file, so each source starts after the rows of the runs
    // before it. The heap then holds the first row key of each nonempty source, with the smallest
    // on top through std::greater.
    void restart() {
        memoryAt = 0;
        heap.clear();
        uint64_t start = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            Source& source = sources[i];
            source.fileAt = start;
            source.left = w.spilledRuns[i];
            source.bytes.clear();
            source.at = 0;
            start += w.spilledRuns[i] * w.rowSize;
            if (fill(source))
                heap.push_back({key(source.bytes.data()), uint32_t(i)});
        }
        std::make_heap(heap.begin(), heap.end(), std::greater<>());
    }

    // The next row, or null after the last.
    const uint8_t* next() {
        if (sources.empty()) {
            if (memoryAt == w.runOrder.size())
                return nullptr;
            return w.run.data() + uint64_t(w.rowSize) * uint32_t(w.runOrder[memoryAt++]);
        }
        if (heap.empty())
            return nullptr;
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        Source& source = sources[heap.back().second];
        // The row is copied out because fill() below may overwrite the source's buffer with its
        // next block.
        std::memcpy(current.data(), source.bytes.data() + source.at, w.rowSize);
        source.at += w.rowSize;
        if (fill(source)) {
            heap.back().first = key(source.bytes.data() + source.at);
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        } else {
            heap.pop_back();
        }
        return current.data();
    }

    std::vector<uint8_t> current;

private:
    struct Source {
        uint64_t fileAt = 0;  // next unread byte in the run file
        uint64_t left = 0;    // rows not read yet
        std::vector<uint8_t> bytes;
        size_t at = 0;
    };

    // Slot, then row number.
    static uint64_t key(const uint8_t* row) { return uint64_t(getU32(row)) << 32 | getU32(row + 4); }

    // False when the source has no row left.
    bool fill(Source& source) {
        if (source.at < source.bytes.size())
            return true;
        if (source.left == 0)
            return false;
        // Reads about 64 KiB of rows at a time, at least one row, and never past the end of the
        // run.
        uint64_t rows = std::min<uint64_t>(source.left, std::max<uint32_t>(1, mergeChunk / w.rowSize));
        source.bytes.resize(rows * w.rowSize);
        source.at = 0;
        if (w.runFile.readAt(int32_t(source.fileAt), source.bytes.data(), uint32_t(source.bytes.size())) !=
            source.bytes.size())
            ZARN_THROW("TthFileCreate::complete cannot read the working file of '%ls'", w.path.c_str());
        source.fileAt += source.bytes.size();
        source.left -= rows;
        return true;
    }

    TthFileCreate& w;
    std::vector<Source> sources;
    // Pairs of row key and source index. Two entries never have equal keys, because row numbers
    // are unique.
    std::vector<std::pair<uint64_t, uint32_t>> heap;
    size_t memoryAt = 0;
};

namespace {

// The distinct keys of one slot in the order first seen, while its rows go by.
struct SlotKeys {
    uint32_t slot = none;
    std::vector<uint64_t> keys;

    void add(uint64_t k) {
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    }
};

}  // namespace

// The modulus m of 3..126 under which the fewest keys share their signature
// with an earlier key of their slot (the first such m); 1 when no slot holds
// two keys.
uint8_t TthFileCreate::chooseModulus(RowMerge& rows) {
    // Slots with up to 8 distinct keys are counted through key differences; larger slots are
    // counted by trying every modulus.
    constexpr size_t shortList = 8;
    // clashes[m] counts the keys, over all slots, that share their signature under m with an
    // earlier key of their slot.
    std::array<uint64_t, lastModulus + 1> clashes{};
    bool collisions = false;
    SlotKeys slot;
    auto count = [&] {
        const std::vector<uint64_t>& list = slot.keys;
        if (list.size() < 2)
            return;
        collisions = true;
        if (list.size() <= shortList) {
            // Two keys clash under exactly the m that divide their difference.
            for (size_t i = 1; i < list.size(); ++i) {
                ModulusSet set{0, 0};
                for (size_t j = 0; j < i; ++j) {
                    // Key i clashes under m when m divides its difference with any earlier key, so
                    // the union over j counts it at most once per m. For example, keys 10 and 22
                    // differ by 12, so they clash under 3, 4, 6 and 12.
                    ModulusSet pair = dividingModuli(list[i] > list[j] ? list[i] - list[j] : list[j] - list[i]);
                    set[0] |= pair[0];
                    set[1] |= pair[1];
                }
                for (int word = 0; word < 2; ++word) {
                    for (uint64_t bits = set[word]; bits != 0; bits &= bits - 1)
                        ++clashes[64 * word + __builtin_ctzll(bits)];
                }
            }
            return;
        }
        for (int m = firstModulus; m <= lastModulus; ++m) {
            ModulusSet seen{0, 0};
            for (uint64_t k : list) {
                // A residue is below m, which is at most 126, so it fits the 128-bit seen set.
                uint32_t g = uint32_t(k % uint64_t(m));
                if (seen[g / 64] >> (g % 64) & 1)
                    ++clashes[m];
                else
                    seen[g / 64] |= uint64_t(1) << (g % 64);
            }
        }
    };
    rows.restart();
    for (const uint8_t* row = rows.next(); row != nullptr; row = rows.next()) {
        uint32_t s = getU32(row);
        if (s != slot.slot) {
            count();
            slot.slot = s;
            slot.keys.clear();
        }
        // Rows come in slot order, so a slot's keys are complete when the slot number changes.
        // SlotKeys keeps a key with several rows only once.
        slot.add(getU64(row + 8));
    }
    count();
    // When no slot holds two distinct keys, every key has its slot to itself, and modulus 1 gives
    // every signature the value 0.
    if (!collisions)
        return 1;
    int best = firstModulus;
    for (int m = firstModulus; m <= lastModulus; ++m) {
        // The strict comparison keeps the smallest m among equal counts.
        if (clashes[m] < clashes[best])
            best = m;
    }
    return uint8_t(best);
}

// Writes the slot area, the chain area and the worst-case area front to back.
void TthFileCreate::writeAreas(RowMerge& rows) {
    const uint32_t S = hdr.slotSize;
    const uint32_t C = hdr.chainItemSize;
    const uint32_t D = columns.payloadSize();
    // The chain area starts right after the last slot, which the reader's checkLayout requires.
    const uint64_t chainOffset = hdr.slotOffset + uint64_t(S) * hdr.slotCount;

    struct Area {
        uint64_t at;
        std::vector<uint8_t> bytes;
    };
    Area slotArea{hdr.slotOffset, {}};
    Area chainArea{chainOffset, {}};
    // Each area keeps its own file position, so the two can be filled in turn while their bytes
    // are written in pieces of about 256 KiB.
    auto flush = [&](Area& area) {
        if (area.bytes.empty())
            return;
        if (area.at + area.bytes.size() > fileLimit)
            ZARN_THROW("TthFileCreate::preformatChainArea too big file!");
        if (file.seek(int32_t(area.at), filedriver::FromBegin) != int32_t(area.at) ||
            file.write(area.bytes.data(), uint32_t(area.bytes.size())) != area.bytes.size())
            ZARN_THROW("TthFileCreate::complete cannot write to file '%ls'", path.c_str());
        area.at += area.bytes.size();
        area.bytes.clear();
    };
    auto append = [&](Area& area, const uint8_t* bytes, size_t n) {
        area.bytes.insert(area.bytes.end(), bytes, bytes + n);
        if (area.bytes.size() >= areaChunk)
            flush(area);
    };
    std::vector<uint8_t> empty(S, 0);
    std::memset(empty.data(), 0xFF, 4);
    // item is large enough for either a slot or a chain item. Its tail beyond C stays zero, so a
    // single-row slot gets zero padding up to S.
    std::vector<uint8_t> item(std::max(S, C), 0);

    uint64_t chained = 0;
    uint32_t longest = 0;
    uint32_t nextSlot = 0;  // first slot not yet written
    // Rows of worst-case keys: row number, then their item.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> worst;
    const uint32_t worstItemSize = 4 * uint32_t(columns.keyCount()) + D;

    // The open slot: its distinct keys (first seen first) with their
    // signatures, and its other rows (number, signature, payload).
    uint32_t openSlot = none;
    // Each entry holds the key's signature in the low 7 bits, with bit 7 set when the key is a
    // worst case.
    std::vector<std::pair<uint64_t, uint8_t>> distinct;
    std::vector<uint8_t> kept;  // rows of the slot outside the worst area: signature + payload
    std::vector<uint8_t> order;
    auto closeSlot = [&] {
        if (openSlot == none)
            return;
        // Slots that the merge skips have no rows, so they are written empty up to the open slot.
        for (; nextSlot < openSlot; ++nextSlot)
            append(slotArea, empty.data(), S);
        uint32_t n = uint32_t(kept.size() / C);
        std::fill(item.begin(), item.end(), 0);
        // The first key of a slot is never a worst case, so every closed slot keeps at least one
        // row. n is 1 for a single row; otherwise the slot points to a chain.
        if (n == 1) {
            std::memcpy(item.data(), kept.data(), C);
            append(slotArea, item.data(), S);
        } else {
            // The slot stores 0x80000000 plus the index of the chain's first item, big-endian; for
            // example, 0x80000005 when five chain items came before.
            putBigEndian32(item.data(), 0x80000000u + uint32_t(chained));
            append(slotArea, item.data(), S);
            // The chain holds the rows last first, stably sorted by signature;
            // bit 7 marks its first item.
            std::vector<uint32_t> index(n);
            for (uint32_t i = 0; i < n; ++i)
                index[i] = n - 1 - i;
            // Example: rows kept as A (signature 5), B (2) and A again (5) give index 2, 1, 0. The
            // stable sort turns this into B, then the second A, then the first A, and the first
            // item's byte becomes 0x82.
            std::stable_sort(index.begin(), index.end(),
                             [&](uint32_t a, uint32_t b) { return kept[uint64_t(C) * a] < kept[uint64_t(C) * b]; });
            for (uint32_t i = 0; i < n; ++i) {
                std::memcpy(item.data(), kept.data() + uint64_t(C) * index[i], C);
                if (i == 0)
                    item[0] |= 0x80;
                append(chainArea, item.data(), C);
            }
            chained += n;
            longest = std::max(longest, n);
        }
        ++nextSlot;
        kept.clear();
        distinct.clear();
    };

    std::vector<uint32_t> keyValues(columns.keyCount());
    rows.restart();
    for (const uint8_t* row = rows.next(); row != nullptr; row = rows.next()) {
        uint32_t s = getU32(row);
        if (s != openSlot) {
            closeSlot();
            openSlot = s;
        }
        uint64_t packed = getU64(row + 8);
        // complete() sets signatureOf to the chosen modulus before this pass.
        uint8_t signature = uint8_t(signatureOf(packed));
        // A key is a worst case when its signature is that of an earlier key
        // of its slot.
        bool isWorst = false;
        auto found = std::find_if(distinct.begin(), distinct.end(),
                                  [&](const auto& d) { return d.first == packed; });
        if (found != distinct.end()) {
            // A key seen before keeps its first verdict, so every row of a worst-case key goes to
            // the worst area and none stays in the chain.
            isWorst = found->second & 0x80;
        } else {
            // Earlier worst-case keys count too: their signatures are compared with bit 7 masked
            // off.
            for (const auto& d : distinct)
                isWorst = isWorst || (d.second & 0x7F) == signature;
            distinct.push_back({packed, uint8_t(signature | (isWorst ? 0x80 : 0))});
        }
        if (isWorst) {
            std::vector<uint8_t> bytes(worstItemSize);
            // The key values come from unpacking the packed key when it holds them whole;
            // otherwise they come from the raw copy stored at keyValuesAt.
            if (keyValuesAt == 0)
                columns.unpackKey(packed, keyValues.data());
            else
                std::memcpy(keyValues.data(), row + keyValuesAt, 4 * keyValues.size());
            for (size_t i = 0; i < keyValues.size(); ++i) {
                uint32_t v = keyValues[i];
                // Each key value is stored as four little-endian bytes, whatever the host's order,
                // which is the form the reader's getU32 decodes.
                uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
                std::memcpy(bytes.data() + 4 * i, b, 4);
            }
            std::memcpy(bytes.data() + 4 * keyValues.size(), row + payloadAt, D);
            // The row number goes along so that the worst-case items can be put back in write
            // order after the merge.
            worst.push_back({getU32(row + 4), std::move(bytes)});
            continue;
        }
        kept.push_back(signature);
        kept.insert(kept.end(), row + payloadAt, row + payloadAt + D);
    }
    closeSlot();
    // Slots after the last one with rows are written empty, so the slot area holds exactly
    // slotCount slots.
    for (; nextSlot < hdr.slotCount; ++nextSlot)
        append(slotArea, empty.data(), S);
    // One item closes the last chain.
    std::fill(item.begin(), item.end(), 0);
    item[0] = 0x80;
    append(chainArea, item.data(), C);
    uint64_t worstOffset = chainOffset + uint64_t(C) * (chained + 1);
    // The chain index must stay below 0x7FFFFFFF to fit under bit 31 of the slot word, and the
    // worst area must start within the file limit.
    if (worstOffset > fileLimit || chained >= 0x7FFFFFFF)
        ZARN_THROW("TthFileCreate::preformatChainArea too big file!");
    // The worst cases in the order of their rows.
    std::sort(worst.begin(), worst.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The worst-case items go into the chain area's buffer right after the closing item, which
    // puts them exactly at worstOffset.
    for (const auto& w : worst)
        append(chainArea, w.second.data(), w.second.size());
    flush(slotArea);
    flush(chainArea);
    hdr.longestChain = longest;
    hdr.chainOffset = uint32_t(chainOffset);
    // worstOffset is set even when there are no worst-case items; the file then ends there, with a
    // worstCount of 0.
    hdr.worstOffset = uint32_t(worstOffset);
    hdr.worstCount = uint32_t(worst.size());
}

void TthFileCreate::complete() {
    if (stage == Stage::completed)
        ZARN_THROW("TthFileCreate::complete cannot call complete() now");
    // After a key pass only, no rows were written and the areas are skipped: chainOffset stays 0,
    // and the table reads as empty.
    if (stage == Stage::writing) {
        if (written != keyCount)
            ZARN_THROW("TthFileCreate::complete fewer rows written than keys given for '%ls'", path.c_str());
        RowMerge rows(*this);
        // Both passes share one RowMerge, and each starts over through restart(). The modulus must
        // be known before writeAreas computes signatures.
        hdr.modulus = chooseModulus(rows);
        signatureOf = TthModulo(hdr.modulus);
        writeAreas(rows);
    }
    stage = Stage::completed;
    // Buffers and temporary files are released before the header is rewritten with the final
    // offsets and counts.
    keys = {};
    run = {};
    runOrder = {};
    keyFile = filedriver::FileDriver();
    runFile = filedriver::FileDriver();
    writeFileHdr();
    if (!file.close())
        ZARN_THROW("TthFileCreate::complete cannot write the file '%ls'", path.c_str());
}

}  // namespace tie_engine

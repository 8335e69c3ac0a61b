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
constexpr uint64_t fileLimit = 0x7FFFFFFF;  // files stay below 2 GiB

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

void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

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
    size_t keyCount = 0;
    for (const TthColumn& c : all) {
        if (!tthTypeSupported(c.type))
            ZARN_THROW("TthFileCreate::completeFileHdr type not supported");
        keyCount += c.key ? 1 : 0;
    }
    if (keyCount > 0xFF || all.size() - keyCount > 0xFFFF)
        ZARN_THROW("TthFileCreate::completeFileHdr too many columns");
    columns = TthParserInt(all);

    hdr.keyCount = uint8_t(columns.keyCount());
    hdr.dataCount = uint16_t(columns.dataCount());
    hdr.slotCount = closestGreatherPrime(expectedRows);
    hdr.chainItemSize = columns.payloadSize() + 1;
    hdr.slotSize = std::max<uint32_t>(4, hdr.chainItemSize);
    hdr.slotOffset = tthHeaderSize + tthColumnHeaderSize * uint32_t(all.size());
    if (hdr.slotOffset + uint64_t(hdr.slotSize) * hdr.slotCount > fileLimit)
        ZARN_THROW("TthFileCreate::closestGreatherPrime too big file!");

    file = filedriver::FileDriver(path, filedriver::OpenReadWriteCreate);
    writeFileHdr();
    writeColHdrs();

    slots.assign(hdr.slotCount, SlotBook{0, 0, 0, none, none});
    // Untouched room costs nothing; the cap keeps a wild row count harmless.
    keySlots.reserve(std::min<uint32_t>(expectedRows, 1u << 26));
    entries.reserve(std::min<uint32_t>(expectedRows, 1u << 24));
    slotOf = TthModulo(hdr.slotCount);
    payload.resize(columns.payloadSize());
    swapItem.resize(hdr.chainItemSize);
}

TthFileCreate::~TthFileCreate() = default;

void TthFileCreate::writeColHdrs() {
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const TthColumn& c) {
        uint8_t h[tthColumnHeaderSize] = {};
        h[0] = uint8_t(c.type);
        std::memcpy(h + 1, c.name.data(), std::min<size_t>(c.name.size(), 63));
        bytes.insert(bytes.end(), h, h + tthColumnHeaderSize);
    };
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
    if (columns.firstKeyOverLimit(keyValues) >= 0)
        ZARN_THROW("TthFileCreate::key has value limit exceeded");
}

void TthFileCreate::key(TthValues keyValues, TthValues) {
    if (stage != Stage::keys)
        ZARN_THROW("TthFileCreate::key cannot call key() now");
    checkKey(keyValues, "key");
    uint64_t packed = columns.packKey(keyValues);
    uint32_t s = slotOf(packed);
    __builtin_prefetch(&slots[s], 1);
    keySlots.push_back(s);
    // A ring of the last keyGroup keys: each key is booked keyGroup calls
    // after its slot was fetched.
    size_t at = (pendingStart + pendingCount) % keyGroup;
    if (pendingCount == keyGroup) {
        bookKey(pendingKeys[pendingStart], pendingSlots[pendingStart]);
        pendingStart = (pendingStart + 1) % keyGroup;
        --pendingCount;
    }
    pendingKeys[at] = packed;
    pendingSlots[at] = s;
    ++pendingCount;
}

void TthFileCreate::bookPendingKeys() {
    for (; pendingCount > 0; --pendingCount) {
        bookKey(pendingKeys[pendingStart], pendingSlots[pendingStart]);
        pendingStart = (pendingStart + 1) % keyGroup;
    }
}

void TthFileCreate::bookKey(uint64_t packed, uint32_t s) {
    constexpr uint32_t shortList = 8;
    SlotBook& slot = slots[s];
    uint32_t seen = slot.rows++;
    if (seen == 0) {
        slot.firstKey = packed;
        return;
    }
    if (slot.listHead == none) {
        if (packed == slot.firstKey)
            return;  // a duplicate of the only key so far
        // The slot's second key: both keys start its collision list.
        entries.push_back({slot.firstKey, seen, none, s, false, false, {0, 0}});
        slot.listHead = uint32_t(entries.size() - 1);
        slot.tailOrFirst = slot.listHead;
        slot.left = 1;
    }
    ModulusSet clashes{0, 0};
    for (uint32_t e = slot.listHead; e != none; e = entries[e].next) {
        ListEntry& entry = entries[e];
        if (entry.key == packed) {
            ++entry.count;
            return;
        }
        if (slot.left < shortList) {
            ModulusSet pair = dividingModuli(packed > entry.key ? packed - entry.key : entry.key - packed);
            clashes[0] |= pair[0];
            clashes[1] |= pair[1];
        }
    }
    bool isLong = slot.left >= shortList;
    if (slot.left == shortList) {
        // The list turns long: its moduli are counted directly at layout.
        longSlots.push_back(s);
        for (uint32_t e = slot.listHead; e != none; e = entries[e].next)
            entries[e].inLongList = true;
    }
    entries.push_back({packed, 1, none, s, false, isLong, clashes});
    uint32_t added = uint32_t(entries.size() - 1);
    entries[slot.tailOrFirst].next = added;
    slot.tailOrFirst = added;
    ++slot.left;
}

uint8_t TthFileCreate::chooseModulus() const {
    if (entries.empty())
        return 1;
    // clashes[m]: keys whose signature under m equals that of an earlier key
    // of the same collision list.
    std::array<uint64_t, lastModulus + 1> clashes{};
    for (const ListEntry& entry : entries) {
        if (entry.inLongList)
            continue;
        for (int word = 0; word < 2; ++word) {
            for (uint64_t bits = entry.clashes[word]; bits != 0; bits &= bits - 1)
                ++clashes[64 * word + __builtin_ctzll(bits)];
        }
    }
    std::vector<uint64_t> list;
    for (uint32_t s : longSlots) {
        list.clear();
        for (uint32_t e = slots[s].listHead; e != none; e = entries[e].next)
            list.push_back(entries[e].key);
        for (int m = firstModulus; m <= lastModulus; ++m) {
            ModulusSet seen{0, 0};
            for (uint64_t k : list) {
                uint32_t g = uint32_t(k % uint64_t(m));
                if (seen[g / 64] >> (g % 64) & 1)
                    ++clashes[m];
                else
                    seen[g / 64] |= uint64_t(1) << (g % 64);
            }
        }
    }
    int best = firstModulus;
    for (int m = firstModulus; m <= lastModulus; ++m) {
        if (clashes[m] < clashes[best])
            best = m;
    }
    return uint8_t(best);
}

void TthFileCreate::markWorstCases() {
    const uint32_t m = hdr.modulus;
    std::vector<uint8_t> holdsWorst(hdr.slotCount, 0);
    for (ListEntry& entry : entries) {
        if (!entry.inLongList && m < 128 && (entry.clashes[m / 64] >> (m % 64) & 1)) {
            entry.worst = true;
            slots[entry.slot].rows -= entry.count;
            holdsWorst[entry.slot] = 1;
        }
    }
    for (uint32_t s : longSlots) {
        ModulusSet seen{0, 0};
        for (uint32_t e = slots[s].listHead; e != none; e = entries[e].next) {
            uint32_t g = uint32_t(entries[e].key % m);
            if (seen[g / 64] >> (g % 64) & 1) {
                entries[e].worst = true;
                slots[s].rows -= entries[e].count;
                holdsWorst[s] = 1;
            } else {
                seen[g / 64] |= uint64_t(1) << (g % 64);
            }
        }
    }
    // The write pass looks at lists only for worst cases.
    for (uint32_t s = 0; s < hdr.slotCount; ++s) {
        if (!holdsWorst[s])
            slots[s].listHead = none;
    }
}

void TthFileCreate::buildAreas() {
    const uint32_t S = hdr.slotSize;
    const uint32_t C = hdr.chainItemSize;
    slotArea.assign(uint64_t(S) * hdr.slotCount, 0);
    uint64_t chained = 0;
    uint32_t longest = 0;
    for (uint32_t s = 0; s < hdr.slotCount; ++s) {
        SlotBook& slot = slots[s];
        uint8_t* bytes = slotArea.data() + uint64_t(S) * s;
        slot.left = slot.rows;
        if (slot.rows == 0) {
            std::memset(bytes, 0xFF, 4);
        } else if (slot.rows >= 2) {
            slot.tailOrFirst = uint32_t(chained);
            putBigEndian32(bytes, 0x80000000u + uint32_t(chained));
            chained += slot.rows;
            longest = std::max(longest, slot.rows);
        }
    }
    uint64_t chainOffset = hdr.slotOffset + uint64_t(S) * hdr.slotCount;
    uint64_t worstOffset = chainOffset + uint64_t(C) * (chained + 1);
    if (worstOffset > fileLimit || chained >= 0x7FFFFFFF)
        ZARN_THROW("TthFileCreate::preformatChainArea too big file!");
    chainArea.assign(uint64_t(C) * (chained + 1), 0);
    for (uint64_t i = 0; i <= chained; ++i)
        chainArea[i * C] = 0x80;
    hdr.longestChain = longest;
    hdr.chainOffset = uint32_t(chainOffset);
    hdr.worstOffset = uint32_t(worstOffset);
}

void TthFileCreate::layout() {
    bookPendingKeys();
    hdr.modulus = chooseModulus();
    signatureOf = TthModulo(hdr.modulus);
    markWorstCases();
    buildAreas();
}

const TthFileCreate::ListEntry* TthFileCreate::findEntry(uint32_t slot, uint64_t packed) const {
    for (uint32_t e = slots[slot].listHead; e != none; e = entries[e].next) {
        if (entries[e].key == packed)
            return &entries[e];
    }
    return nullptr;
}

// Rows usually come in the order of the key pass: fetch the bookkeeping of
// the slot 32 rows ahead and the bytes 16 rows ahead will write.
void TthFileCreate::prefetchAhead() {
    size_t i = writeIndex++;
    if (i + 32 < keySlots.size())
        __builtin_prefetch(&slots[keySlots[i + 32]], 1);
    if (i + 16 < keySlots.size()) {
        const SlotBook& ahead = slots[keySlots[i + 16]];
        if (ahead.rows == 1)
            __builtin_prefetch(slotArea.data() + uint64_t(hdr.slotSize) * keySlots[i + 16], 1);
        else if (ahead.left != 0)
            __builtin_prefetch(chainArea.data() + uint64_t(hdr.chainItemSize) * (ahead.tailOrFirst + ahead.left - 1), 1);
    }
}

// A stable insertion sort by signature; chains are short.
void TthFileCreate::sortChain(uint32_t first, uint32_t count) {
    const uint32_t C = hdr.chainItemSize;
    uint8_t* items = chainArea.data() + uint64_t(C) * first;
    for (uint32_t i = 0; i < count; ++i)
        items[uint64_t(C) * i] &= 0x7F;
    for (uint32_t i = 1; i < count; ++i) {
        uint8_t signature = items[uint64_t(C) * i];
        uint32_t j = i;
        while (j > 0 && items[uint64_t(C) * (j - 1)] > signature)
            --j;
        if (j == i)
            continue;
        std::memcpy(swapItem.data(), items + uint64_t(C) * i, C);
        std::memmove(items + uint64_t(C) * (j + 1), items + uint64_t(C) * j, uint64_t(C) * (i - j));
        std::memcpy(items + uint64_t(C) * j, swapItem.data(), C);
    }
    items[0] |= 0x80;
}

void TthFileCreate::write(TthValues keyValues, TthValues dataValues) {
    if (stage == Stage::completed)
        ZARN_THROW("TthFileCreate::write cannot call write() now");
    checkKey(keyValues, "write");
    if (dataValues.size() != columns.dataCount())
        ZARN_THROW("TthFileCreate::write size of _dataNfo is not same as size of data");
    if (stage == Stage::keys) {
        layout();
        stage = Stage::writing;
    }
    columns.payloadWrite(dataValues, payload.data());
    prefetchAhead();
    uint64_t packed = columns.packKey(keyValues);
    uint32_t s = slotOf(packed);
    uint8_t signature = uint8_t(signatureOf(packed));
    SlotBook& slot = slots[s];

    if (slot.listHead != none) {
        const ListEntry* entry = findEntry(s, packed);
        if (entry != nullptr && entry->worst) {
            for (uint32_t v : keyValues) {
                uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
                worstArea.insert(worstArea.end(), b, b + 4);
            }
            worstArea.insert(worstArea.end(), payload.begin(), payload.end());
            ++hdr.worstCount;
            return;
        }
    }
    const uint32_t D = columns.payloadSize();
    if (slot.rows == 0)
        ZARN_THROW("TthFileCreate::write invalid hashing ... unseen key() in write() call");
    uint32_t r = slot.left;
    if (r == 0)
        ZARN_THROW("TthFileCreate::write invalid hashing ... write() called more times than key()?");
    if (slot.rows == 1) {
        uint8_t* bytes = slotArea.data() + uint64_t(hdr.slotSize) * s;
        bytes[0] = signature;
        std::memcpy(bytes + 1, payload.data(), D);
        slot.left = 0;
        return;
    }
    uint8_t* item = chainArea.data() + uint64_t(hdr.chainItemSize) * (slot.tailOrFirst + r - 1);
    item[0] = uint8_t(signature | (r == 1 ? 0x80 : 0));
    std::memcpy(item + 1, payload.data(), D);
    slot.left = r - 1;
    if (r == 1)
        sortChain(slot.tailOrFirst, slot.rows);
}

void TthFileCreate::complete() {
    if (stage == Stage::completed)
        ZARN_THROW("TthFileCreate::complete cannot call complete() now");
    if (stage == Stage::writing) {
        if (file.seek(int32_t(hdr.slotOffset), filedriver::FromBegin) != int32_t(hdr.slotOffset) ||
            file.write(slotArea.data(), uint32_t(slotArea.size())) != slotArea.size())
            ZARN_THROW("TthFileCreate::preformatRealHash cannot seek main file '%ls'", path.c_str());
        if (file.write(chainArea.data(), uint32_t(chainArea.size())) != chainArea.size())
            ZARN_THROW("TthFileCreate::preformatChainArea cannot seek main file '%ls'", path.c_str());
        if (file.seek(0, filedriver::FromEnd) != int32_t(hdr.worstOffset))
            ZARN_THROW("TthFileCreate::writeWorstCases cannot seek END of main file '%ls'", path.c_str());
        if (!worstArea.empty() &&
            file.write(worstArea.data(), uint32_t(worstArea.size())) != worstArea.size())
            ZARN_THROW("TthFileCreate::writeWorstCases cannot write to file '%ls'", path.c_str());
    }
    stage = Stage::completed;
    writeFileHdr();
    if (!file.close())
        ZARN_THROW("TthFileCreate::complete cannot write the file '%ls'", path.c_str());
    slotArea = {};
    chainArea = {};
    worstArea = {};
}

}  // namespace tie_engine

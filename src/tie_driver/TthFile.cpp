/*
 * Opens a TTH table and answers key lookups from it. The constructor reads the header and then the
 * key and data column headers that follow it directly. It checks that the areas the header
 * announces fit the column sizes and the file, and it loads every worst-case item into memory,
 * indexed by slot. find() looks among those items first. Only when none matches does it read the
 * key's slot from disk and, for a chained slot, the chain that slot points to, comparing 7-bit
 * signatures rather than whole keys.
 */
#include "tie_driver/TthFile.h"

#include <algorithm>
#include <cstring>

#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace tie_engine {

namespace {

uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t getBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

TthFile::TthFile(const std::u16string& filePath)
    : path(filePath), file(filePath, filedriver::OpenRead) {
    int32_t size = file.size();
    // A negative size from the driver counts as 0, so checkLayout refuses any area that it bounds
    // by the file size.
    fileSize = size < 0 ? 0 : uint32_t(size);
    uint8_t bytes[tthHeaderSize];
    if (file.seek(0, filedriver::FromBegin) != 0 || file.read(bytes, tthHeaderSize) != tthHeaderSize)
        ZARN_THROW("TthFile::TthFile cannot read header block from file '%ls'", path.c_str());
    if (!hdr.load(bytes))
        ZARN_THROW("TthFile::TthFile file '%ls' is not in TTH format", path.c_str());
    // The column headers are read sequentially, right after the 48-byte header block, so
    // readColumns must follow this read with no seek in between.
    readColumns();
    checkLayout();
    if (hdr.worstOffset != 0)
        readWorstCases();
}

TthFile::~TthFile() = default;

void TthFile::readColumns() {
    std::vector<TthColumn> all;
    auto readBlock = [this, &all](uint32_t count, bool key, const char* message) {
        std::vector<uint8_t> block(size_t(count) * tthColumnHeaderSize);
        if (count != 0 && file.read(block.data(), uint32_t(block.size())) != block.size())
            ZARN_THROW(message, path.c_str());
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* h = block.data() + size_t(i) * tthColumnHeaderSize;
            TthColumn c;
            c.type = h[0];
            c.key = key;
            const char* name = reinterpret_cast<const char*>(h + 1);
            // Names are cut at the first zero byte within the 64 name bytes. The columns keep
            // key-then-data order, which is the order the writer stores them in.
            c.name.assign(name, strnlen(name, tthColumnHeaderSize - 1));
            if (!tthTypeSupported(c.type))
                ZARN_THROW("TthFile::TthFile type not supported");
            all.push_back(c);
        }
    };
    readBlock(hdr.keyCount, true, "TthFile::TthFile cannot read key columns header block from file '%ls'");
    readBlock(hdr.dataCount, false,
              "TthFile::TthFile cannot read data columns header block from file '%ls'");
    columns = TthParserInt(all);
}

// The areas the header announces must be where the column count puts them,
// have the sizes the columns give, and lie inside the file.
void TthFile::checkLayout() {
    const uint64_t D = columns.payloadSize();
    const uint64_t slotOffset = tthHeaderSize + uint64_t(tthColumnHeaderSize) * (hdr.keyCount + hdr.dataCount);
    bool ok = hdr.chainItemSize == D + 1 && hdr.slotSize == std::max<uint64_t>(4, D + 1) &&
              hdr.slotOffset == slotOffset && hdr.slotCount != 0;
    // A chain offset of 0 marks a table whose rows were never laid out. Only the slot fields are
    // checked in that case, and find() answers nothing.
    if (ok && hdr.chainOffset != 0) {
        uint64_t slotEnd = slotOffset + uint64_t(hdr.slotSize) * hdr.slotCount;
        // The modulus must give a 7-bit signature and be nonzero, because find() takes the packed
        // key modulo it. The chain area must follow the slots directly and must hold at least the
        // closing item.
        ok = hdr.modulus >= 1 && hdr.modulus <= 126 && hdr.chainOffset == slotEnd &&
             hdr.chainOffset + uint64_t(hdr.chainItemSize) <= fileSize;
    }
    if (ok && hdr.worstOffset != 0) {
        // Worst cases exist only behind a chain area.
        uint64_t worstSize = (4 * uint64_t(hdr.keyCount) + D) * hdr.worstCount;
        ok = hdr.chainOffset != 0 && hdr.worstOffset > hdr.chainOffset &&
             hdr.worstOffset + worstSize <= fileSize;
    }
    if (!ok)
        ZARN_THROW("TthFile::TthFile file '%ls' is damaged (its header does not match its layout)",
                   path.c_str());
}

void TthFile::readWorstCases() {
    if (file.seek(int32_t(hdr.worstOffset), filedriver::FromBegin) != int32_t(hdr.worstOffset))
        ZARN_THROW("TthFile::readWorstCases cannot seek end of main file");
    const uint32_t k = hdr.keyCount;
    const uint32_t D = columns.payloadSize();
    const uint32_t itemSize = 4 * k + D;
    std::vector<uint8_t> block(size_t(itemSize) * hdr.worstCount);
    if (!block.empty() && file.read(block.data(), uint32_t(block.size())) != block.size())
        ZARN_THROW("TthFile::WorstItem::write cannot read data");
    worstKeys.resize(size_t(k) * hdr.worstCount);
    worstPayloads.resize(size_t(D) * hdr.worstCount);
    worstIndex.resize(hdr.worstCount);
    for (uint32_t i = 0; i < hdr.worstCount; ++i) {
        const uint8_t* item = block.data() + size_t(itemSize) * i;
        for (uint32_t c = 0; c < k; ++c)
            worstKeys[size_t(k) * i + c] = getU32(item + 4 * c);
        std::memcpy(worstPayloads.data() + size_t(D) * i, item + 4 * k, D);
        TthValues keyValues(worstKeys.data() + size_t(k) * i, k);
        // Items carry no slot, so the slot is recomputed from the stored key values with the same
        // packing the writer used. The stable sort keeps the items of one slot in file order,
        // which is the writer's row order.
        worstIndex[i] = {uint32_t(columns.packKey(keyValues) % hdr.slotCount), i};
    }
    std::stable_sort(worstIndex.begin(), worstIndex.end(),
                     [](const WorstItem& a, const WorstItem& b) { return a.slot < b.slot; });
}

std::vector<TthRow> TthFile::find(TthValues keyValues) {
    std::vector<TthRow> result;
    if (keyValues.size() != columns.keyCount())
        ZARN_THROW("TthFile::find size of key is not same as number of key columns");
    if (hdr.chainOffset == 0)
        return result;
    const uint64_t packed = columns.packKey(keyValues);
    const uint32_t s = uint32_t(packed % hdr.slotCount);
    // The modulus is at least 1 here, because a nonzero chain offset only passes checkLayout with
    // a modulus from 1 to 126.
    const uint8_t g = uint8_t(packed % hdr.modulus);
    const uint32_t k = hdr.keyCount;
    const uint32_t D = columns.payloadSize();

    // The writer moves every row of a key whose signature clashes into the worst area. A full key
    // match there is therefore the complete answer, and the slot is not read.
    auto range = std::equal_range(worstIndex.begin(), worstIndex.end(), WorstItem{s, 0},
                                  [](const WorstItem& a, const WorstItem& b) { return a.slot < b.slot; });
    for (auto it = range.first; it != range.second; ++it) {
        if (std::equal(keyValues.begin(), keyValues.end(), worstKeys.begin() + size_t(k) * it->position))
            result.push_back(columns.payloadRead(worstPayloads.data() + size_t(D) * it->position));
    }
    if (!result.empty())
        return result;

    std::vector<uint8_t> slot(hdr.slotSize);
    const int32_t slotPos = int32_t(hdr.slotOffset + uint64_t(hdr.slotSize) * s);
    if (file.seek(slotPos, filedriver::FromBegin) != slotPos)
        ZARN_THROW("TthSlotItem::read cannot read data");
    if (file.read(slot.data(), hdr.slotSize) != hdr.slotSize)
        ZARN_THROW("TthSlotItem::read cannot read data");
    // An empty slot begins with four 0xFF bytes. A single-row slot cannot begin that way, because
    // its signature byte has bit 7 clear.
    if (getU32(slot.data()) == tthEmptySlot)
        return result;
    if ((slot[0] & 0x80) == 0) {
        if (slot[0] == g)
            result.push_back(columns.payloadRead(slot.data() + 1));
        return result;
    }

    const uint32_t C = hdr.chainItemSize;
    // Clearing bit 31 of the big-endian word leaves the index of the chain's first item, counted
    // in C-byte items from the chain offset.
    const uint64_t first = getBigEndian32(slot.data()) & 0x7FFFFFFFu;
    const uint64_t start = hdr.chainOffset + first * C;
    // The chain area ends where the worst-case items start, or at the end of the file when there
    // are none.
    const uint64_t areaEnd = hdr.worstOffset != 0 ? hdr.worstOffset : fileSize;
    if (start + C > areaEnd)
        ZARN_THROW("TthChainItem::read cannot seek file");
    // No chain is longer than longestChain, so reading that many items (fewer near the end of the
    // area) covers the whole chain in a single read.
    uint64_t count = std::min<uint64_t>(hdr.longestChain, (areaEnd - start) / C);
    chainBuffer.resize(count * C);
    if (file.seek(int32_t(start), filedriver::FromBegin) != int32_t(start))
        ZARN_THROW("TthChainItem::read cannot seek file");
    if (count != 0 && file.read(chainBuffer.data(), uint32_t(chainBuffer.size())) != chainBuffer.size())
        ZARN_THROW("TthChainItem::read cannot read data");
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* item = chainBuffer.data() + i * C;
        // An item after the first one that has bit 7 set either starts the next chain or is the
        // closing item, so the chain ends there.
        if (i != 0 && (item[0] & 0x80) != 0)
            break;
        if ((item[0] & 0x7F) == g)
            result.push_back(columns.payloadRead(item + 1));
    }
    return result;
}

}  // namespace tie_engine

/*
 * Builds and reads THN hash index files. Building reads the key columns of every record once,
 * hashes each record to a slot, and sizes the overflow chains from the slot counts. It then fills
 * a memory image and writes it in one call. Loading reads and checks the header and key items, and
 * lookups later read single entries and chains through handle, which share reference-counts.
 * usable and position link the index to indexChoice: only integer equalities on every key
 * attribute select it, and the records of the key's slot become a positionList.
 */
#include "tie/engine/indexThnTtr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "filedriver/FileOp.h"
#include "tie/engine/littleEndian.h"
#include "tie/engine/relationTtr2.h"
#include "tie/tieError.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tie_engine {

namespace {

constexpr uint32_t headerSize = 32;
constexpr uint32_t keyItemSize = 5;
constexpr uint32_t recnoMaskInt = 0x7FFFFFFF;
constexpr uint32_t recnoMaskShort = 0x7FFF;

// Because empty has the direct bit set, build treats an untouched slot like a direct one and
// simply overwrites it with its first record.
struct entryShape {
    uint32_t width;
    uint64_t empty;
    uint64_t direct;
    uint64_t mask;
};

entryShape shapeOf(uint32_t magic) {
    switch (magic) {
    case thnMagic2: return {2, 0xFFFF, 0x8000, 0x7FFF};
    case thnMagic8: return {8, ~uint64_t(0), uint64_t(1) << 63, (uint64_t(1) << 63) - 1};
    // Any magic other than the 2- and 8-byte ones reads as 4 bytes wide; the loader rejects
    // unknown magics before calling width().
    default: return {4, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
    }
}

int keyWidth(int type) {
    switch (type) {
    case tie::_int:
    case tie::_uint: return 32;
    case tie::_longlong:
    case tie::_ulonglong: return 64;
    case tie::_short:
    case tie::_ushort: return 16;
    case tie::_char:
    case tie::_uchar: return 8;
    case tie::_int3:
    case tie::_uint3: return 24;
    default: return 0;
    }
}

// Only the low 32 bits of value are used, sign-extended before the shift. Example: value 1 at
// offset 32 gives 0x100000000, while -1 at offset 0 sets all 64 bits, overlapping the bits of
// every higher key.
uint64_t keyPart(int64_t value, uint8_t bitOffset) {
    return uint64_t(int64_t(int32_t(uint32_t(value)))) << bitOffset;
}

bool isPrime(uint64_t n) {
    if (n < 2)
        return false;
    for (uint64_t d = 2; d * d <= n; ++d) {
        if (n % d == 0)
            return false;
    }
    return true;
}

// The decimal number after "hash_coef" and one separator character.
double hashCoefficient(const std::string& parameters) {
    size_t at = parameters.find("hash_coef");
    // Missing text, or no room for the separator, gives 1.0. A zero, negative or non-finite result
    // also falls back to 1.0, and this includes unparsable text, for which strtod yields 0.
    if (at == std::string::npos || at + 10 > parameters.size())
        return 1.0;
    double coef = std::strtod(parameters.c_str() + at + 10, nullptr);
    return coef > 0 && std::isfinite(coef) ? coef : 1.0;
}

}  // namespace

// Example: n 200 steps through the composites 201 to 210 and returns 211. n 0 or 1 is lifted to 2.
uint32_t primeNotBelow(uint64_t n) {
    n = std::max<uint64_t>(n, 2);
    while (!isPrime(n))
        ++n;
    return uint32_t(n);
}

// --- Building.

indexThnTtr::indexThnTtr(const std::vector<std::string>& attributeNames, const std::string& name,
                         const std::u16string& path, relationTtr2& relation, const std::string& parameters)
    : indexName(name), filePath(path) {
    build(relation, attributeNames, parameters);
}

void indexThnTtr::fillHeaders(const relationTtr2& relation, const std::vector<std::string>& keyNames,
                              bool compact) {
    // Offsets accumulate in listing order, so keys ID (_int) and KIND (_short) get bit offsets 0
    // and 32.
    keys.clear();
    int offset = 0;
    for (const std::string& attrName : keyNames) {
        const tie::attrInfo* found = relation.findAttribute(attrName);
        if (found == nullptr)
            TIE_THROW("indexThnTtr::fillHeaders cannot find attribute '%s' in relation '%s'", attrName.c_str(),
                      relation.name().c_str());
        int width = keyWidth(found->type());
        if (width == 0)
            TIE_THROW("indexThnTtr::fillHeaders attribute '%s' in relation '%s' has no integral type",
                      attrName.c_str(), relation.name().c_str());
        // The compact form gives each key 32 bits whatever its type.
        if (compact)
            width = 32;
        if (offset >= 64)
            TIE_THROW("indexThnTtr::fillHeaders no more 64-bit space in a numeric index of relation '%s'",
                      relation.name().c_str());
        keys.push_back({uint32_t(relation.attrIdx(attrName)), uint8_t(offset)});
        offset += width;
    }
    magicInstance = relation.header().instance;
    hashOffset = headerSize + keyItemSize * uint32_t(keys.size());
}

void indexThnTtr::build(relationTtr2& relation, const std::vector<std::string>& attributeNames,
                        const std::string& parameters) {
    const uint32_t count = relation.recordCount();
    // Kept as the bound that every record number handed out by lookup must stay below.
    recordLimit = count;
    if (count >= recnoMaskInt)
        TIE_THROW("indexThnTtr::indexThnTtr num of records (%u) exceeds THT_RECNO_MASK_INT in relation '%s'", count,
                  relation.name().c_str());
    // Any "compact" in the text selects the 8-byte form, including the two named variants, which
    // also append their attribute pair to the list.
    const bool compact = parameters.find("compact") != std::string::npos;
    std::vector<std::string> listed = attributeNames;
    if (parameters.find("compact=ENTITY+MODEL") != std::string::npos) {
        listed.push_back("ENTITY");
        listed.push_back("MODEL");
    } else if (parameters.find("compact=UNILABEL+TYPE") != std::string::npos) {
        listed.push_back("UNILABEL");
        listed.push_back("TYPE");
    }
    // Without a size option, fewer than 0x7FFF records get 2-byte entries so record numbers stay
    // below the direct bit. "size=small" forces this and throws above that count, and any other
    // size text gives 4 bytes. A 2-byte choice may still widen further down.
    if (compact) {
        magic = thnMagic8;
    } else if (parameters.find("size") == std::string::npos) {
        magic = count < recnoMaskShort ? thnMagic2 : thnMagic4;
    } else if (parameters.find("size=small") != std::string::npos) {
        if (count >= recnoMaskShort)
            TIE_THROW("indexThnTtr::indexThnTtr cannot force size=small, num of records (%u) exceeds "
                      "THT_RECNO_MASK_SHORT in relation '%s'",
                      count, relation.name().c_str());
        magic = thnMagic2;
    } else {
        magic = thnMagic4;
    }
    std::vector<std::string> keyNames = listed;
    if (compact) {
        if (listed.size() < 4)
            TIE_THROW("indexThnTtr::indexThnTtr a compact index needs four attributes in relation '%s'",
                      relation.name().c_str());
        // Compact keys are the first two listed attributes; the third and fourth form the stored
        // data item.
        keyNames.resize(2);
    }
    fillHeaders(relation, keyNames, compact);
    // The slot count m is the smallest prime not below ceil(coef * records). Example: 100 records
    // with hash_coef=2 give 200, so m is 211.
    numHashItems = primeNotBelow(uint64_t(std::ceil(hashCoefficient(parameters) * double(count))));

    // One pass: the slot of every record (and the data item of the compact form).
    std::vector<size_t> columns;
    for (const thnKeyItem& k : keys)
        columns.push_back(k.column);
    if (compact) {
        columns.push_back(relation.attrIdx(listed[2]));
        columns.push_back(relation.attrIdx(listed[3]));
    }
    std::vector<uint32_t> slots(count);
    std::vector<uint64_t> items;
    if (compact)
        items.resize(count);
    std::vector<uint32_t> counters(numHashItems, 0);
    // values are indexed like columns, so the first keys.size() are key values. Example: with keys
    // ID at 0 and KIND at 32, ID 7 and KIND 1 give the key 2^32 + 7; with m 11 that is 4 + 7 = 11
    // modulo 11, slot 0.
    relation.readColumns(columns, [&](uint32_t row, const std::vector<tie::atom>& values) {
        uint64_t key = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            key |= keyPart(values[i].number, keys[i].bitOffset);
        slots[row] = uint32_t(key % numHashItems);
        ++counters[slots[row]];
        if (compact)
            items[row] = uint64_t(uint32_t(values[2].number)) | uint64_t(uint16_t(values[3].number)) << 32;
    });

    // Chains in slot order; a 2-byte index whose chains outgrow its offsets
    // is built again 4 bytes wide.
    entryShape shape = shapeOf(magic);
    std::vector<uint64_t> entries;
    uint64_t overflowSize = 0;
    // Slots holding two or more records get a chain of W bytes for the count plus W bytes per
    // record, at the running offset. Slots holding 0 or 1 record stay in the table. Example with W
    // 2: counts 3 at slot 4 and 2 at slot 9 give offsets 0 and 8 and a total of 14. The running
    // total must stay below mask, so that no chain offset reaches the direct bit.
    for (;;) {
        entries.assign(numHashItems, shape.empty);
        overflowSize = 0;
        bool fits = true;
        for (uint32_t s = 0; s < numHashItems && fits; ++s) {
            if (counters[s] < 2)
                continue;
            entries[s] = overflowSize;
            overflowSize += shape.width + uint64_t(shape.width) * counters[s];
            fits = overflowSize < shape.mask;
        }
        if (fits)
            break;
        // Only the 2-byte form can widen; an overflowing 4- or 8-byte form fails the build.
        if (magic != thnMagic2)
            TIE_THROW("indexThnTtr::initReferences overflow area exceeds the entry range in relation '%s'",
                      relation.name().c_str());
        magic = thnMagic4;
        shape = shapeOf(magic);
    }
    overflowOffset = uint32_t(hashOffset + uint64_t(shape.width) * numHashItems);
    const uint64_t total = uint64_t(overflowOffset) + overflowSize;
    // Both the table end and the whole file must stay within 0x7FFFFFFF bytes, since offsets are
    // kept in 32 bits and read positions as int32_t.
    if (uint64_t(hashOffset) + uint64_t(shape.width) * numHashItems > 0x7FFFFFFF || total > 0x7FFFFFFF)
        TIE_THROW("indexThnTtr::initReferences index of relation '%s' would reach 2 GiB", relation.name().c_str());

    std::vector<uint8_t> image(total, 0);
    uint8_t* overflow = image.data() + overflowOffset;
    // Records go in ascending order. A slot still carrying the direct bit (empty, or the single
    // record of a count-1 slot) takes the record directly. Only counted chain slots have the bit
    // clear, and each fills by bumping its in-place count, which starts at 0 in the zeroed image.
    for (uint32_t row = 0; row < count; ++row) {
        uint64_t& entry = entries[slots[row]];
        uint64_t value = compact ? items[row] & shape.mask : row;
        if (entry & shape.direct) {
            entry = shape.direct | value;
        } else {
            uint8_t* chain = overflow + entry;
            uint64_t c = getLe(chain, shape.width);
            putLe(chain + shape.width * (c + 1), shape.width, value);
            putLe(chain, shape.width, c + 1);
        }
    }
    // Each chain is turned descending, which lookup relies on when it reads from the end.
    // maxChainLen keeps the longest count for lookup's bound check.
    maxChainLen = 0;
    std::vector<uint64_t> members;
    for (uint32_t s = 0; s < numHashItems; ++s) {
        if (counters[s] < 2)
            continue;
        uint8_t* chain = overflow + entries[s];
        uint32_t c = uint32_t(getLe(chain, shape.width));
        maxChainLen = std::max(maxChainLen, c);
        members.resize(c);
        for (uint32_t i = 0; i < c; ++i)
            members[i] = getLe(chain + shape.width * (i + 1), shape.width);
        std::sort(members.begin(), members.end(), std::greater<>());
        for (uint32_t i = 0; i < c; ++i)
            putLe(chain + shape.width * (i + 1), shape.width, members[i]);
    }
    putU32(image.data(), magic);
    putU32(image.data() + 4, magicInstance);
    putU32(image.data() + 8, thnVersion);
    putU32(image.data() + 12, uint32_t(keys.size()));
    putU32(image.data() + 16, numHashItems);
    putU32(image.data() + 20, hashOffset);
    putU32(image.data() + 24, overflowOffset);
    putU32(image.data() + 28, maxChainLen);
    for (size_t i = 0; i < keys.size(); ++i) {
        putU32(image.data() + headerSize + keyItemSize * i, keys[i].column);
        image[headerSize + keyItemSize * i + 4] = keys[i].bitOffset;
    }
    for (uint32_t s = 0; s < numHashItems; ++s)
        putLe(image.data() + hashOffset + uint64_t(shape.width) * s, shape.width, entries[s]);

    // A short write or failed close throws, and fileSize is set only after success.
    if (!filedriver::makeDirectories(zarn::folderOf(filePath)))
        TIE_THROW("indexThnTtr::mainFile cannot create directory structure for file '%ls'", filePath.c_str());
    filedriver::FileDriver file(filePath, filedriver::OpenWriteCreate);
    if (file.write(image.data(), uint32_t(image.size())) != image.size() || !file.close())
        TIE_THROW("indexThnTtr::writeHeaders cannot write to file");
    fileSize = uint32_t(image.size());
}

// --- Loading.

indexThnTtr::indexThnTtr(const std::string& name, const std::u16string& path, const relationTtr2& relation)
    : indexName(name), filePath(path), recordLimit(relation.recordCount()) {
    // Only the header and key items are read here; lookups read through handle later. A negative
    // size from the driver counts as 0, so the offset check below refuses the file.
    filedriver::FileDriver file(path, filedriver::OpenRead);
    const int32_t size = file.size();
    fileSize = size < 0 ? 0 : uint32_t(size);
    uint8_t head[headerSize];
    if (file.read(head, headerSize) != headerSize)
        TIE_THROW("indexThnTtr::indexThnTtr cannot read header block from file '%ls'", path.c_str());
    magic = getU32(head);
    if (magic != thnMagic4 && magic != thnMagic2 && magic != thnMagic8)
        TIE_THROW("indexThnTtr::indexThnTtr wrong magic number (file '%ls' format not recognised)", path.c_str());
    magicInstance = getU32(head + 4);
    // A relation instance of 0 accepts any index file; any other value must match the stored one.
    if (relation.header().instance != 0 && relation.header().instance != magicInstance)
        TIE_THROW("indexThnTtr::indexThnTtr wrong magic instance (file '%ls') ... indices mixing", path.c_str());
    const uint32_t k = getU32(head + 12);
    numHashItems = getU32(head + 16);
    hashOffset = getU32(head + 20);
    overflowOffset = getU32(head + 24);
    maxChainLen = getU32(head + 28);
    // The header must describe the file it heads.
    const uint32_t w = width();
    // The stored offsets must equal those derived from k, m and the width, and the table must end
    // within the file.
    if (k == 0 || k > 64 || numHashItems == 0 || hashOffset != headerSize + keyItemSize * uint64_t(k) ||
        overflowOffset != hashOffset + uint64_t(w) * numHashItems || overflowOffset > fileSize)
        refuse();
    std::vector<uint8_t> items(size_t(keyItemSize) * k);
    if (file.read(items.data(), uint32_t(items.size())) != items.size())
        TIE_THROW("indexThnTtr::indexThnTtr cannot read header block from file '%ls'", path.c_str());
    for (uint32_t i = 0; i < k; ++i) {
        thnKeyItem item{getU32(items.data() + keyItemSize * i), items[keyItemSize * i + 4]};
        // Each key item must name an existing attribute and a bit offset below 64.
        if (item.column >= relation.attributes().size() || item.bitOffset >= 64)
            refuse();
        keys.push_back(item);
    }
}

void indexThnTtr::refuse() const {
    TIE_THROW("indexThnTtr::indexThnTtr wrong magic number (file '%ls' format not recognised)", filePath.c_str());
}

uint32_t indexThnTtr::width() const { return shapeOf(magic).width; }

// --- Lookups.

bool indexThnTtr::usable(const std::vector<indexCondition>& offered,
                         std::vector<const indexCondition*>& chosen) const {
    // The compact form stores data items, not record numbers, so it never serves a cursor. Every
    // key attribute needs an integer equality, and the first match for each column is taken in key
    // order, which position pairs with keys.
    if (magic == thnMagic8)
        return false;
    chosen.clear();
    for (const thnKeyItem& k : keys) {
        const indexCondition* match = nullptr;
        for (const indexCondition& c : offered) {
            if (c.column == k.column && c.kind == conditionKind::equal &&
                (c.code == codeEqualInt || c.code == codeEqualLongLong)) {
                match = &c;
                break;
            }
        }
        if (match == nullptr)
            return false;
        chosen.push_back(match);
    }
    return true;
}

std::unique_ptr<positionTtr> indexThnTtr::position(const std::vector<const indexCondition*>& chosen) {
    if (magic == thnMagic8 || chosen.size() != keys.size())
        return nullptr;
    std::vector<int64_t> values;
    for (const indexCondition* c : chosen) {
        // A null, missing or non-integer value gives an empty position instead of a lookup.
        if (c->value == nullptr || c->value->isNull || !tie::isIntegerType(c->value->type))
            return std::make_unique<positionList>();  // an equality with null holds for no record
        values.push_back(c->value->number);
    }
    return std::make_unique<positionList>(lookup(values));
}

uint32_t indexThnTtr::readEntry(uint64_t offset) {
    const uint32_t w = width();
    uint8_t bytes[8];
    // Reads past the size recorded at build or load are refused before the file is touched.
    if (offset + w > fileSize)
        refuse();
    if (handle.readAt(int32_t(offset), bytes, w) != w)
        TIE_THROW("posThnTtr::posThnTtr cannot read a value from index file '%ls'", filePath.c_str());
    return uint32_t(getLe(bytes, w));
}

// Every record of the slot is returned, including those of colliding keys, so the caller must
// recheck. Values are paired with keys by order, and any extra values are ignored.
std::vector<uint32_t> indexThnTtr::lookup(const std::vector<int64_t>& keyValues) {
    uint64_t key = 0;
    for (size_t i = 0; i < keys.size() && i < keyValues.size(); ++i)
        key |= keyPart(keyValues[i], keys[i].bitOffset);
    const uint64_t slot = key % numHashItems;
    if (!handle.isOpen())
        handle.open(filePath, filedriver::OpenRead);
    const entryShape shape = shapeOf(magic);
    const uint32_t entry = readEntry(hashOffset + slot * shape.width);
    std::vector<uint32_t> found;
    if (entry == shape.empty)
        return found;
    if (entry & shape.direct) {
        found.push_back(uint32_t(entry & shape.mask));
    } else {
        // Chain offsets are relative to overflow_offset. The count must not exceed maxChainLen,
        // and the chain must end within the file before its numbers are read in one call.
        const uint64_t chain = uint64_t(overflowOffset) + entry;
        const uint32_t c = readEntry(chain);
        if (c > maxChainLen || chain + uint64_t(shape.width) * (c + 1) > fileSize)
            refuse();
        std::vector<uint8_t> bytes(size_t(shape.width) * c);
        if (c > 0 && handle.readAt(int32_t(chain + shape.width), bytes.data(), uint32_t(bytes.size())) != bytes.size())
            TIE_THROW("posThtTtr::posThtTtr cannot read a value from index file");
        found.resize(c);
        for (uint32_t i = 0; i < c; ++i)  // stored descending: hand out from the end
            found[i] = uint32_t(getLe(bytes.data() + size_t(shape.width) * (c - 1 - i), shape.width));
    }
    // Each record number must be below the relation's record count.
    for (uint32_t r : found) {
        if (r >= recordLimit)
            refuse();
    }
    // Reading descending chains from the end normally gives ascending order already; sort and
    // unique still ensure an ascending list without duplicates.
    if (!std::is_sorted(found.begin(), found.end()))
        std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Counts users: the first open opens the handle unless lookup already did, and the last close
// shuts it. A close with no count left is ignored.
void indexThnTtr::share(bool open) {
    if (open) {
        if (shareCount++ == 0 && !handle.isOpen())
            handle.open(filePath, filedriver::OpenRead);
    } else if (shareCount > 0 && --shareCount == 0) {
        handle.close();
    }
}

// keyCount is printed both as strength and as the number of key items.
std::string indexThnTtr::info() const {
    return zarn::format("THN specific info for name=%s\n filename=%s\n magic_instance=%u\n num_hash_items=%u\n "
                        "hash_offset=%u\n overflow_offset=%u\n max_chain_len=%u\n strength=%u\n num_key_items=%u\n "
                        "magic_number=%u\n",
                        indexName.c_str(), zarn::toNarrow(filePath).c_str(), magicInstance, numHashItems,
                        hashOffset, overflowOffset, maxChainLen, keyCount(), keyCount(), magic);
}

}  // namespace tie_engine

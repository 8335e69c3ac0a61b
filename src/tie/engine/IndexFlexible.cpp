/*
 * Builds and reads a trie index file over one text column. Each record's text is collated and
 * turned into items (the whole text, its words or its suffixes); the items are sorted and written
 * as nested lists of 14-byte entries after a 39-byte header, followed by an area naming each
 * entry's records. For a lookup, usable chooses one condition and position collates its value.
 * find then walks the entries character by character, reading child lists through children and
 * validating each entry with checkEntry. candidates turns the entry it stops at into records, and
 * share keeps the handle open across lookups.
 */
#include "tie/engine/IndexFlexible.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "filedriver/FileOp.h"
#include "tie/engine/littleEndian.h"
#include "tie/engine/relationTtr2.h"
#include "tie/collate.h"
#include "tie/tieError.h"
#include "zarn/format.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace tie_engine {

namespace {

// The header holds the magic, the instance, the column (2 bytes), the search, alloc and chain
// bytes, the threshold, both area offsets and the root entry: 4+4+2+1+1+1+4+4+4+14 = 39.
constexpr uint32_t headerSize = 39;
// An entry holds the character, child-list offset, child count and the two record words:
// 1+4+1+4+4.
constexpr uint32_t entrySize = 14;
// A run in the chains area: its first record, then a byte with the number of records that follow
// it.
constexpr uint32_t runSize = 5;
// Entries deeper than this many characters stay leaves (their candidates are
// re-checked like those of any leaf).
constexpr size_t maxDepth = 64;
// A node area up to this size is read whole at the first lookup.
constexpr uint32_t maxNodesInMemory = 64u << 20;

void storeEntry(uint8_t* p, const thfEntry& e) {
    p[0] = e.character;
    putU32(p + 1, e.childOffset);
    p[5] = e.childCount;
    putU32(p + 6, e.a);
    putU32(p + 10, e.b);
}

thfEntry loadEntry(const uint8_t* p) {
    return {p[0], getU32(p + 1), p[5], getU32(p + 6), getU32(p + 10)};
}

// The trie under construction. An item is a text that the index finds its
// record by: the whole collated text, each of its words (word search) or
// each of its suffixes (middle search), at most maxDepth characters of it.
// Items are sorted by text, so that the items of every prefix are one
// contiguous run; equal texts keep ascending record order.
struct trieItem {
    // record is the row whose collated text holds the item; start and length select the item's
    // substring of that text.
    uint32_t record;
    uint32_t start;
    uint32_t length;
};

struct trieBuilder {
    std::vector<std::string> texts;  // collated, by record
    std::vector<trieItem> items;
    uint8_t search = thfBegin;
    uint8_t chain = thfChain;
    uint32_t threshold = 16;
    std::vector<uint8_t> nodes;   // the node area, from offset 39
    std::vector<uint8_t> chains;  // the chains area

    std::string_view textOf(const trieItem& item) const {
        // Items are views into texts, so texts must not change once addItems has run.
        return std::string_view(texts[item.record]).substr(item.start, item.length);
    }
    std::string_view textAt(size_t i) const { return textOf(items[i]); }

    void addItems() {
        for (uint32_t r = 0; r < texts.size(); ++r) {
            const std::string& text = texts[r];
            auto add = [&](size_t start, size_t length) {
                // An item longer than maxDepth characters is cut to its first maxDepth, so it
                // sorts and descends by that prefix only.
                items.push_back({r, uint32_t(start), uint32_t(std::min(length, maxDepth))});
            };
            if (search == thfBegin) {
                add(0, text.size());
            } else if (search == thfMiddle) {
                // Every suffix: "ABC" gives the items "ABC", "BC" and "C".
                for (size_t at = 0; at < text.size(); ++at)
                    add(at, text.size() - at);
            } else {  // words: the runs between zero characters
                // Zero characters split the words and empty runs are skipped: with z a zero
                // character, "ABzzCD" gives "AB" at 0 and "CD" at 4.
                for (size_t at = 0; at < text.size();) {
                    size_t end = text.find('\0', at);
                    if (end == std::string::npos)
                        end = text.size();
                    if (end > at)
                        add(at, end - at);
                    at = end + 1;
                }
            }
        }
        // Stable, so equal texts keep the record order they were added in; a prefix sorts before
        // its extensions, which list relies on.
        std::stable_sort(items.begin(), items.end(),
                         [&](const trieItem& x, const trieItem& y) { return textOf(x) < textOf(y); });
    }

    // The distinct records of items lo..hi-1, ascending.
    std::vector<uint32_t> recordsOf(size_t lo, size_t hi) const {
        std::vector<uint32_t> r;
        r.reserve(hi - lo);
        for (size_t i = lo; i < hi; ++i)
            r.push_back(items[i].record);
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
        return r;
    }

    // The number of distinct records of items lo..hi-1.
    size_t recordCount(size_t lo, size_t hi) const {
        return search == thfBegin ? hi - lo : recordsOf(lo, hi).size();  // one item per record
    }

    // Fills in the records of an entry covering items lo..hi-1.
    void describe(thfEntry& e, size_t lo, size_t hi) {
        if (chain == thfRange) {  // positions in the list of all items' records
            // Stores item positions, not records: items 4..9 give a = 4 and b = 9, which are read
            // later from the list written by listAllItems.
            e.a = uint32_t(lo);
            e.b = uint32_t(hi - 1);
            return;
        }
        if (chain == thfRangeNoExt) {
            // Smallest and largest record of the items; the span between may hold records that are
            // not items of this prefix.
            e.a = e.b = items[lo].record;
            for (size_t i = lo; i < hi; ++i) {
                e.a = std::min(e.a, items[i].record);
                e.b = std::max(e.b, items[i].record);
            }
            return;
        }
        const std::vector<uint32_t> records = recordsOf(lo, hi);
        if (chain == thfChain) {
            // a is the byte offset in the chains area and b the number of records, written in
            // descending order; candidates sorts them back.
            e.a = uint32_t(chains.size());
            e.b = uint32_t(records.size());
            for (auto r = records.rbegin(); r != records.rend(); ++r) {
                size_t at = chains.size();
                chains.resize(at + 4);
                putU32(chains.data() + at, *r);
            }
            return;
        }
        e.a = uint32_t(chains.size());
        uint32_t runs = 0;
        for (size_t i = 0; i < records.size();) {
            size_t j = i + 1;
            // Extends the run while records are consecutive and it holds at most 256, since the
            // extra count is one byte: records 5, 6, 7, 10 give runs (5, 2) and (10, 0), 10 bytes,
            // b = 2.
            while (j < records.size() && j - i <= 255 && records[j] == records[j - 1] + 1)
                ++j;
            size_t at = chains.size();
            chains.resize(at + runSize);
            putU32(chains.data() + at, records[i]);
            chains[at + 4] = uint8_t(j - i - 1);
            ++runs;
            i = j;
        }
        e.b = runs;
    }

    // Writes the child list of the prefix (depth characters) held by items
    // lo..hi-1, after the lists of its own children; returns its offset and
    // count (0 when it has no children).
    std::pair<uint32_t, uint8_t> list(size_t lo, size_t hi, size_t depth) {
        // Items that end exactly at this prefix sort first and have no character at depth. They
        // are left out of the child runs but stay counted in the parent entry's records.
        while (lo < hi && textAt(lo).size() <= depth)
            ++lo;
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = lo; i < hi;) {
            const char c = textAt(i)[depth];
            size_t j = i + 1;
            while (j < hi && textAt(j)[depth] == c)
                ++j;
            runs.push_back({i, j});
            i = j;
        }
        // A child count is one byte, so a prefix with more than 255 distinct next characters, or
        // with none, stays a leaf.
        if (runs.empty() || runs.size() > 255)
            return {0, 0};
        std::vector<thfEntry> entries(runs.size());
        for (size_t k = 0; k < runs.size(); ++k) {
            thfEntry& e = entries[k];
            const auto [first, last] = runs[k];
            e.character = uint8_t(textAt(first)[depth]);
            // Splits further only while the depth limit allows and the prefix has more records
            // than threshold: with threshold 16, a prefix matching 10 records stays a leaf and
            // find returns all 10.
            if (depth + 1 < maxDepth && recordCount(first, last) > threshold) {
                auto [offset, count] = list(first, last, depth + 1);
                e.childOffset = offset;
                e.childCount = count;
            }
            describe(e, first, last);
        }
        // Child lists were written before this one, so their offsets are known when these entries
        // are stored. Offsets count from the file start, hence the added header size.
        const uint32_t offset = headerSize + uint32_t(nodes.size());
        nodes.resize(nodes.size() + entrySize * entries.size());
        for (size_t k = 0; k < entries.size(); ++k)
            storeEntry(nodes.data() + (offset - headerSize) + entrySize * k, entries[k]);
        return {offset, uint8_t(entries.size())};
    }

    // The range type's chains area: the records of all items in text order.
    void listAllItems() {
        // Four bytes per item, in sorted item order, so positions a..b of a thfRange entry index
        // this list.
        chains.resize(size_t(4) * items.size());
        for (size_t i = 0; i < items.size(); ++i)
            putU32(chains.data() + 4 * i, items[i].record);
    }
};

}  // namespace

// --- Building.

IndexFlexible::IndexFlexible(const std::string& attributeName, const std::string& name,
                             const std::u16string& path, relationTtr2& relation, const std::string& parameters)
    : indexName(name), filePath(path), recordLimit(relation.recordCount()) {
    const size_t col = relation.attrIdx(attributeName);
    column = uint16_t(col);
    columnType = relation.attributes()[col].type();
    codecSpec = relation.attributes()[col].codec;
    magicInstance = relation.header().instance;
    build(relation, parameters);
}

void IndexFlexible::build(relationTtr2& relation, const std::string& parameters) {
    std::vector<std::string> items = zarn::split(parameters, ",", true);
    // The first parameter chooses the chain type: "sorted=yes" gives the min/max range,
    // "sorted=index" the position range, and anything else the chain.
    const std::string sorted = items.empty() ? std::string() : items[0];
    chain = sorted == "sorted=yes" ? thfRangeNoExt : sorted == "sorted=index" ? thfRange : thfChain;
    if (items.size() > 1 && items[1].size() > 6)
        threshold = uint32_t(std::strtoul(items[1].c_str() + 6, nullptr, 10));
    if (items.size() > 2 && (items[2] == "op=words" || items[2] == "op=middle")) {
        search = items[2] == "op=words" ? thfWords : thfMiddle;
        // Word and middle searches always store runs of records, whatever the first parameter
        // said.
        chain = thfRangeChain;
    }
    if (columnType == tie::_string && !codecSpec.empty() &&
        zarn::split(codecSpec, ":", true).front() != "null_codec")
        TIE_THROW("IndexFlexible::TableAccessFile::initTablePass codepage codecs for _string type not supported");

    trieBuilder trie;
    trie.search = search;
    trie.chain = chain;
    trie.threshold = threshold;
    trie.texts.resize(recordLimit);
    // Rows at or beyond recordLimit are ignored; rows never delivered keep an empty text, which
    // adds no item below the root.
    relation.readColumns({column}, [&](uint32_t row, const std::vector<tie::atom>& values) {
        if (row < trie.texts.size())
            trie.texts[row] = collate(values[0]);
    });
    trie.addItems();
    auto [offset, count] = trie.list(0, trie.items.size(), 0);
    // Only the range type needs every item's record listed; the other types wrote their record
    // areas while describing entries.
    if (chain == thfRange)
        trie.listAllItems();
    // The root covers records 0..recordLimit-1; an empty relation stores 0xFFFFFFFF as b.
    root = {0, offset, count, 0, recordLimit == 0 ? 0xFFFFFFFFu : recordLimit - 1};
    nodeArea = headerSize;
    chainsArea = headerSize + uint32_t(trie.nodes.size());
    const uint64_t total = uint64_t(chainsArea) + trie.chains.size();
    // Offsets are later passed to readAt as int32_t, so the file must stay below 2^31 bytes.
    if (total > 0x7FFFFFFF)
        TIE_THROW("IndexFlexible::saveNode index of relation '%s' would reach 2 GiB", relation.name().c_str());

    uint8_t head[headerSize];
    putU32(head, thfMagic);
    putU32(head + 4, magicInstance);
    putLe(head + 8, 2, column);
    head[10] = search;
    head[11] = alloc;
    head[12] = chain;
    putU32(head + 13, threshold);
    putU32(head + 17, nodeArea);
    putU32(head + 21, chainsArea);
    storeEntry(head + 25, root);
    // The folder is created first, then the file is written in the order its header's offsets
    // describe: header, node area, chains area.
    if (!filedriver::makeDirectories(zarn::folderOf(filePath)))
        TIE_THROW("IndexAscii::writeHeader cannot create directory structure for file '%ls'", filePath.c_str());
    filedriver::FileDriver file(filePath, filedriver::OpenWriteCreate);
    if (file.write(head, headerSize) != headerSize)
        TIE_THROW("IndexFlexible::saveHeader cannot write to file");
    if (!trie.nodes.empty() && file.write(trie.nodes.data(), uint32_t(trie.nodes.size())) != trie.nodes.size())
        TIE_THROW("IndexFlexible::saveNode 2 cannot write to file");
    if (!trie.chains.empty() && file.write(trie.chains.data(), uint32_t(trie.chains.size())) != trie.chains.size())
        TIE_THROW(chain == thfRangeChain ? "IndexFlexible::saveChainOfRanges cannot write to file"
                                         : "IndexFlexible::saveChain cannot write to file");
    if (!file.close())
        TIE_THROW("IndexFlexible::saveHeader cannot write to file");
    fileSize = uint32_t(total);
}

// Characters outside the collation table separate words, so that every
// character has one collated form and a text's prefix collates to a prefix
// of the text's collated form.
std::string IndexFlexible::collate(const tie::atom& value) const {
    std::string out;
    if (columnType == tie::_string)
        tie::Collate::collate(value.text, tie::Collate::arraysFor(codecSpec), out);
    else
        tie::Collate().collate(value.wtext, out);
    return out;
}

// --- Loading.

IndexFlexible::IndexFlexible(const std::string& name, const std::u16string& path, const relationTtr2& relation)
    : indexName(name), filePath(path), recordLimit(relation.recordCount()) {
    filedriver::FileDriver file(path, filedriver::OpenRead);
    const int32_t size = file.size();
    fileSize = size < 0 ? 0 : uint32_t(size);
    uint8_t head[headerSize];
    if (file.read(head, headerSize) != headerSize)
        TIE_THROW("IndexFlexible::IndexFlexible cannot read header block from file '%ls'", path.c_str());
    if (getU32(head) != thfMagic)
        refuse();
    magicInstance = getU32(head + 4);
    // The instance stored at build time must match the relation's; a mismatch throws.
    if (magicInstance != relation.header().instance)
        TIE_THROW("IndexFlexible::IndexFlexible wrong magic instance (file '%ls') ... indices mixing", path.c_str());
    column = uint16_t(getLe(head + 8, 2));
    search = head[10];
    alloc = head[11];
    chain = head[12];
    threshold = getU32(head + 13);
    nodeArea = getU32(head + 17);
    chainsArea = getU32(head + 21);
    root = loadEntry(head + 25);
    // Header checks before any entry is read: a known chain type, a node area right after the
    // header, and a chains area inside the file.
    if (column >= relation.attributes().size() || chain > thfRangeChain || nodeArea != headerSize ||
        chainsArea < nodeArea || chainsArea > fileSize)
        refuse();
    columnType = relation.attributes()[column].type();
    codecSpec = relation.attributes()[column].codec;
    if (columnType != tie::_string && columnType != tie::_wstring)
        refuse();
    // The root's child list must lie wholly inside the node area; deeper entries get the same
    // check in checkEntry as find reaches them.
    if (root.childCount > 0 &&
        (root.childOffset < nodeArea || uint64_t(root.childOffset) + entrySize * root.childCount > chainsArea))
        refuse();
}

void IndexFlexible::refuse() const {
    TIE_THROW("IndexFlexible::IndexFlexible wrong magic number (file '%ls' format not recognised)",
              filePath.c_str());
}

// --- Lookups.

bool IndexFlexible::usable(const std::vector<indexCondition>& offered,
                           std::vector<const indexCondition*>& chosen) const {
    for (const indexCondition& c : offered) {
        if (c.column != column || c.value == nullptr)
            continue;
        // Each search type answers one kind of condition: words answers word-begins, middle
        // answers contains, and begin answers equality and begins-with.
        const bool kindFits = search == thfWords    ? c.kind == conditionKind::wordBegins
                              : search == thfMiddle ? c.kind == conditionKind::contains
                                                    : c.kind == conditionKind::equal ||
                                                          c.kind == conditionKind::beginsWith;
        if (!kindFits)
            continue;
        // The comparison must read the text field that the index collates.
        if (c.collated != nullptr) {
            const bool narrow = c.code == codeCollatedBeginString || c.code == codeCollatedMiddleString;
            if (narrow != (columnType == tie::_string))
                continue;
        } else {
            bool narrow = c.code == codeEqualString || c.code == codeBeginLikeString || c.code == codeMiddleLikeString;
            bool wide = c.code == codeEqualWstring || c.code == codeBeginLikeWstring || c.code == codeMiddleLikeWstring;
            // Without a collated key, the comparison code, the column type and the value type must
            // all be narrow or all be wide.
            if (!(narrow && columnType == tie::_string && c.value->type == tie::_string) &&
                !(wide && columnType == tie::_wstring && c.value->type == tie::_wstring))
                continue;
        }
        // Only the first fitting condition is chosen.
        chosen = {&c};
        return true;
    }
    return false;
}

std::unique_ptr<positionTtr> IndexFlexible::position(const std::vector<const indexCondition*>& chosen) {
    if (chosen.size() != 1 || chosen.front()->value == nullptr)
        return nullptr;
    const indexCondition& c = *chosen.front();
    if (c.value->isNull && c.collated == nullptr)
        return std::make_unique<positionList>();  // a comparison with null holds for no record
    // A precomputed collated key is used as given; otherwise the value is collated the way build
    // collated the column.
    std::string key = c.collated != nullptr ? *c.collated : collate(*c.value);
    // The words of the index hold no separators: a pattern that runs on into
    // the next word is looked up by its first word (its candidates include
    // every match).
    if (search == thfWords)
        key = key.substr(0, key.find('\0'));
    return find(key);
}

void IndexFlexible::openHandle() {
    if (!handle.isOpen())
        handle.open(filePath, filedriver::OpenRead);
}

void IndexFlexible::checkEntry(const thfEntry& e) const {
    // Applied to every entry read from the file before its offsets or record words are used, so a
    // damaged file throws instead of reading outside its areas.
    if (e.childCount > 0 &&
        (e.childOffset < nodeArea || uint64_t(e.childOffset) + uint64_t(entrySize) * e.childCount > chainsArea))
        refuse();
    if (chain == thfRangeNoExt) {
        if (e.a > e.b || e.b >= recordLimit)
            refuse();
    } else if (chain == thfRange) {
        // a..b are positions of 4-byte records after chainsArea, so position b must end inside the
        // file.
        if (e.a > e.b || uint64_t(chainsArea) + 4 * (uint64_t(e.b) + 1) > fileSize)
            refuse();
    } else {
        const uint64_t item = chain == thfChain ? 4 : runSize;
        // b counts records or runs and may not exceed recordLimit, and its bytes must fit: a chain
        // with a = 40 and b = 3 needs the file to reach chainsArea + 52.
        if (e.b > recordLimit || uint64_t(chainsArea) + e.a + item * e.b > fileSize)
            refuse();
    }
}

const uint8_t* IndexFlexible::children(const thfEntry& parent) {
    const uint32_t nodeSize = chainsArea - nodeArea;
    if (!nodesRead) {
        nodesRead = true;
        // A small node area is read whole once and reused by every lookup; a larger one is read
        // list by list.
        if (nodeSize <= maxNodesInMemory) {
            nodeBytes.resize(nodeSize);
            openHandle();
            if (handle.readAt(int32_t(nodeArea), nodeBytes.data(), nodeSize) != nodeSize)
                TIE_THROW("IndexFlexible::IndexFlexible cannot read node block from file '%ls'", filePath.c_str());
        }
    }
    // The list lies inside the node area (checked with the entry).
    if (nodeBytes.size() == nodeSize)
        return nodeBytes.data() + (parent.childOffset - nodeArea);
    // listBytes is reused, so the returned pointer stays valid only until the next call.
    listBytes.resize(size_t(entrySize) * parent.childCount);
    openHandle();
    if (handle.readAt(int32_t(parent.childOffset), listBytes.data(), uint32_t(listBytes.size())) != listBytes.size())
        TIE_THROW("IndexFlexible::IndexFlexible cannot read node block from file '%ls'", filePath.c_str());
    return listBytes.data();
}

std::unique_ptr<positionTtr> IndexFlexible::find(const std::string& text) {
    if (search > thfWords)
        TIE_THROW("IndexFlexible::findCol _search_type not supported in index '%ls'", filePath.c_str());
    // An empty key matches every record.
    if (text.empty())
        return std::make_unique<PositionFlexibleRange>(0, int64_t(recordLimit) - 1);
    thfEntry at = root;
    bool descended = false;
    // Walks one character per level and stops early at a leaf; the leaf's records are then a
    // superset of the matches.
    for (size_t i = 0; i < text.size() && at.childCount > 0; ++i) {
        const uint8_t* list = children(at);
        const uint8_t c = uint8_t(text[i]);
        // Searched one by one: short lists, and right whatever their order.
        const uint8_t* next = nullptr;
        for (uint32_t k = 0; k < at.childCount && next == nullptr; ++k) {
            if (list[size_t(entrySize) * k] == c)
                next = list + size_t(entrySize) * k;
        }
        if (next == nullptr)
            return std::make_unique<positionList>();
        at = loadEntry(next);
        checkEntry(at);
        descended = true;
    }
    if (!descended)  // the root itself: every record
        return std::make_unique<PositionFlexibleRange>(0, int64_t(recordLimit) - 1);
    return candidates(at);
}

std::unique_ptr<positionTtr> IndexFlexible::candidates(const thfEntry& e) {
    if (chain == thfRangeNoExt)
        return std::make_unique<PositionFlexibleRange>(e.a, e.b);
    // The range type names positions a..b of the list of all records in text
    // order; the chain type a list of b records at a; the others b runs at a.
    const uint32_t item = chain == thfRangeChain ? runSize : 4;
    // For thfRange, a = 4 and b = 9 read 6 records of 4 bytes starting at chainsArea + 16.
    const uint32_t count = chain == thfRange ? e.b - e.a + 1 : e.b;
    const uint32_t offset = chain == thfRange ? 4 * e.a : e.a;
    std::vector<uint8_t> bytes(size_t(item) * count);
    openHandle();
    if (!bytes.empty() &&
        handle.readAt(int32_t(chainsArea + offset), bytes.data(), uint32_t(bytes.size())) != bytes.size())
        TIE_THROW(chain == thfRangeChain ? "PositionFlexibleChainOfRanges::PositionFlexibleChainOfRanges cannot read "
                                           "block from file '%ls'"
                                         : "PositionFlexibleChain::PositionFlexibleChain cannot read block from file '%ls'",
                  filePath.c_str());
    std::vector<uint32_t> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t first = getU32(bytes.data() + size_t(item) * i);
        const uint32_t more = chain == thfRangeChain ? bytes[size_t(item) * i + 4] : 0;
        // Every record read is checked against recordLimit, so a damaged run count throws.
        if (uint64_t(first) + more >= recordLimit)
            refuse();
        for (uint32_t r = first; r <= first + more; ++r)
            records.push_back(r);
    }
    // Sorted and deduplicated because chains are stored descending, and a record can appear at
    // several positions or in several runs.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return std::make_unique<positionList>(std::move(records));
}

void IndexFlexible::share(bool open) {
    if (open) {
        // Reference-counted: the first open opens the handle and the last close closes it; a close
        // with no open pending is ignored.
        if (shareCount++ == 0)
            openHandle();
    } else if (shareCount > 0 && --shareCount == 0) {
        handle.close();
    }
}

std::string IndexFlexible::info() const {
    return zarn::format("THF specific info for name=%s\n filename=%s\n magic_instance=%u\n _col_index=%u\n "
                        "_chain_type [range(0)/chain(1)/rangenoext(2)/rangechain(3)] =%u\n _search_type "
                        "[begin(0)/middle(1)/words(2)] =%u\n _split_threshold=%u\n _alloc_type "
                        "[find_if(0)/lower_bound(1)] =%u\n _node_area_offset=%u\n _chains_area_offset=%u\n",
                        indexName.c_str(), zarn::toNarrow(filePath).c_str(), magicInstance, unsigned(column),
                        unsigned(chain), unsigned(search), threshold, unsigned(alloc), nodeArea, chainsArea);
}

}  // namespace tie_engine

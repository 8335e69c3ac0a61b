#pragma once
// The THF flexible index: a character trie over the collated text of one
// text attribute, for searches on the whole text ("begins with", "=="), on
// each of its words ("a word begins with") or anywhere in it (middle-like).
// Each trie entry covers the records whose text (word, suffix) starts with
// the entry's prefix, as one record range (relation sorted by the
// attribute), a range of the index's own list of all records in text order,
// a list of record numbers, or a list of record runs (word and middle
// search). A lookup descends along the collated search text and stops at its
// end or at a leaf; the entry reached names the candidates, which the cursor
// re-checks.
//
//   rel->createIndex("places_NAME", {"NAME"}, {"sorted=no", "split=16"});  // places_NAME.thf
//   rel->createIndex("places_NOTE", {"NOTE"}, {"sorted=no", "split=16", "op=words"});
//
// Parameters (comma-separated): item 1 "sorted=yes" stores record ranges
// (rangenoext), "sorted=index" ranges of the index's sorted record list
// (range), else lists (chain); item 2 a six-character word and the split
// threshold (default 16); item 3 "op=words" indexes every word, "op=middle"
// every suffix (both as record runs: rangechain).
//
// File layout (little-endian):
//   0 magic (4) 0x42421426   4 magic_instance (4)   8 column index (2)
//   10 search type (1): begin 0, middle 1, words 2   11 alloc type (1): 1
//   12 chain type (1): range 0, chain 1, rangenoext 2, rangechain 3
//   13 split threshold (4)   17 node area offset (4) = 39
//   21 chains area offset (4)   25 root entry (14)
// Entry (14): character (1), child list offset (4), child count (1; 0 =
// leaf), then by chain type: first and last position in the chains area's
// list of all records ordered by text (4 + 4; range: the list holds one
// 4-byte record number per record); first and last record (4 + 4;
// rangenoext); chain offset from the chains area and record count (4 + 4;
// chain: numbers descending, 4 bytes each); runs offset and run count
// (4 + 4; rangechain: a run is a record (4) and the count of further
// consecutive records (1)). Child lists are sorted by character and written
// after their own children. Every entry lists all records of its prefix, so
// a lookup may stop at any entry; the root covers all records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "tie/engine/indexTtr.h"

namespace tie_engine {

class relationTtr2;

inline constexpr uint32_t thfMagic = 0x42421426;
// The split threshold when the parameters name none.
inline constexpr uint32_t thfDefaultSplit = 16;

enum thfSearchType : uint8_t { thfBegin = 0, thfMiddle = 1, thfWords = 2 };
enum thfChainType : uint8_t { thfRange = 0, thfChain = 1, thfRangeNoExt = 2, thfRangeChain = 3 };

struct thfEntry {
    uint8_t character = 0;
    uint32_t childOffset = 0;
    uint8_t childCount = 0;
    uint32_t a = 0;  // first record, or the offset of the entry's list
    uint32_t b = 0;  // last record, or the length of the entry's list
};

// The candidates of a range entry, handed out upwards.
class PositionFlexibleRange : public positionTtr {
public:
    // Records first .. last; empty when last < first.
    PositionFlexibleRange(int64_t first, int64_t last) : at(first), end(last) {}
    void advance() override { ++at; }
    int64_t current() const override { return at <= end ? at : -1; }

private:
    int64_t at;
    int64_t end;
};

class IndexFlexible : public indexTtr {
public:
    // Builds the index file over the attribute.
    IndexFlexible(const std::string& attributeName, const std::string& name, const std::u16string& path,
                  relationTtr2& relation, const std::string& parameters);
    // Loads an index file of the relation.
    IndexFlexible(const std::string& name, const std::u16string& path, const relationTtr2& relation);

    bool usable(const std::vector<indexCondition>& offered,
                std::vector<const indexCondition*>& chosen) const override;
    std::unique_ptr<positionTtr> position(const std::vector<const indexCondition*>& chosen) override;
    uint32_t keyCount() const override { return 1; }
    void share(bool open) override;
    std::string info() const override;
    std::u16string file() const override { return filePath; }

    uint8_t searchType() const { return search; }
    uint8_t chainType() const { return chain; }
    uint32_t splitThreshold() const { return threshold; }
    // The candidates (ascending) for a collated search text.
    std::unique_ptr<positionTtr> find(const std::string& collatedText);
    // The collated form of a value of the indexed attribute.
    std::string collate(const tie::atom& value) const;

private:
    void build(relationTtr2& relation, const std::string& parameters);
    [[noreturn]] void refuse() const;
    void openHandle();
    // The bytes of the entry's child list (childCount entries).
    const uint8_t* children(const thfEntry& parent);
    std::unique_ptr<positionTtr> candidates(const thfEntry& entry);
    void checkEntry(const thfEntry& e) const;

    std::string indexName;
    std::u16string filePath;
    std::string codecSpec;  // of the indexed attribute (narrow collation)
    int columnType = 0;
    uint32_t magicInstance = 0;
    uint16_t column = 0;
    uint8_t search = thfBegin;
    uint8_t alloc = 1;
    uint8_t chain = thfChain;
    uint32_t threshold = thfDefaultSplit;
    uint32_t nodeArea = 39;
    uint32_t chainsArea = 39;
    uint32_t fileSize = 0;
    uint32_t recordLimit = 0;
    thfEntry root;
    filedriver::FileDriver handle;
    int shareCount = 0;
    // The node area, read whole at the first lookup when it is not too
    // large; otherwise each child list is read when a lookup passes it.
    std::vector<uint8_t> nodeBytes;
    bool nodesRead = false;
    std::vector<uint8_t> listBytes;
};

}  // namespace tie_engine

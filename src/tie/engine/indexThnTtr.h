#pragma once
// The THN hash index: a static hash over one to several integer attributes of
// a relation file, built in one go from the finished relation and then only
// read. A lookup hands out every record whose key lands in the same slot
// (collisions included); the cursor re-checks them.
//
//   rel->createIndex("places_ID_KIND", {"ID", "KIND"}, {"hash_coef=2"});  // places_ID_KIND.thn
//
// Key: each key attribute's value, taken as a signed 32-bit integer and
// sign-extended, shifted to the attribute's bit offset (widths: 32 for
// _int/_uint, 64 for the 64-bit types, 16 short, 8 char, 24 for the 3-byte
// types; 32 each in the compact form); the key is the OR of these, the slot
// the key modulo the number of slots.
//
// File layout (little-endian), W = entry width (2, 4 or 8 by magic):
//   0 magic (4): 0x42420405 W=4, 0x42420406 W=2, 0x42420407 W=8 (compact ".thd")
//   4 magic_instance (4), copied from the relation   8 version (4) = 111
//   12 num_key_items k (4)   16 num_hash_items m (4)
//   20 hash_offset (4) = 32 + 5k   24 overflow_offset (4) = hash_offset + W m
//   28 max_chain_len (4)
//   32 key items: column index (4) and bit offset (1) each
//   hash_offset: m entries of W bytes: all ones = empty; direct flag (top
//     bit) set = the one record number in the low bits; clear = the byte
//     offset of a chain from overflow_offset
//   overflow_offset: chains: a count c (W bytes) and c record numbers (W
//     bytes each), descending
// The compact form stores a data item instead of record numbers (the third
// listed attribute in bits 0-31, the low 16 bits of the fourth in bits
// 32-47) and gives no positions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "tie/engine/indexTtr.h"

namespace tie_engine {

class relationTtr2;

inline constexpr uint32_t thnMagic4 = 0x42420405;
inline constexpr uint32_t thnMagic2 = 0x42420406;
inline constexpr uint32_t thnMagic8 = 0x42420407;
inline constexpr uint32_t thnVersion = 111;

struct thnKeyItem {
    uint32_t column = 0;
    uint8_t bitOffset = 0;
};

class indexThnTtr : public indexTtr {
public:
    // Builds the index file. parameters is a free text searched for
    // "hash_coef", "compact", "compact=ENTITY+MODEL", "compact=UNILABEL+TYPE",
    // "size" and "size=small".
    indexThnTtr(const std::vector<std::string>& attributeNames, const std::string& name,
                const std::u16string& path, relationTtr2& relation, const std::string& parameters);
    // Loads an index file of the relation.
    indexThnTtr(const std::string& name, const std::u16string& path, const relationTtr2& relation);

    bool usable(const std::vector<indexCondition>& offered,
                std::vector<const indexCondition*>& chosen) const override;
    std::unique_ptr<positionTtr> position(const std::vector<const indexCondition*>& chosen) override;
    uint32_t keyCount() const override { return uint32_t(keys.size()); }
    void share(bool open) override;
    std::string info() const override;
    std::u16string file() const override { return filePath; }

    uint32_t width() const;
    uint32_t hashItems() const { return numHashItems; }
    uint32_t maxChainLength() const { return maxChainLen; }
    const std::vector<thnKeyItem>& keyItems() const { return keys; }
    // The records (ascending) whose key slot is that of these key values.
    std::vector<uint32_t> lookup(const std::vector<int64_t>& keyValues);

private:
    void build(relationTtr2& relation, const std::vector<std::string>& attributeNames,
               const std::string& parameters);
    void fillHeaders(const relationTtr2& relation, const std::vector<std::string>& keyNames, bool compact);
    [[noreturn]] void refuse() const;
    uint32_t readEntry(uint64_t offset);

    std::string indexName;
    std::u16string filePath;
    uint32_t magic = thnMagic4;
    uint32_t magicInstance = 0;
    uint32_t numHashItems = 0;
    uint32_t hashOffset = 0;
    uint32_t overflowOffset = 0;
    uint32_t maxChainLen = 0;
    uint32_t fileSize = 0;
    uint32_t recordLimit = 0;  // the relation's record count
    std::vector<thnKeyItem> keys;
    filedriver::FileDriver handle;
    int shareCount = 0;
};

// The smallest prime not below n (at least 2).
uint32_t primeNotBelow(uint64_t n);

}  // namespace tie_engine

#pragma once
// Finds the rows of a postcode relation by its NAME column.
//
// NAME is a narrow or a wide text; the name looked up is compared in the
// column's own type. prepare() checks that the relation and its columns
// exist and says why not in problem(); first() gives the requested columns
// of the first row whose NAME equals the name.
//
// QueryNameLookup asks the database for every name: the select "NAME ==
// _par" with the name bound to "_par", answered through the relation's
// index over NAME when it has one (the postcode sheets do), else by reading
// the relation. Each select opens the relation's file anew, and inside an
// archive decompresses its blocks anew.
//
// TableNameLookup reads NAME and the requested columns of every row once,
// when it is prepared, and answers from memory: what a large import uses,
// where one select per record would cost far more than reading the relation
// once. The rows are read straight from the relation's file (RelationScan.h;
// through the query layer when the relation is not a TTR file or the base
// splits wide texts by language). It keeps one entry per distinct NAME, that
// of its first row, with the requested columns, which must be integers. A
// NAME of up to 7 bytes below 0x80 (a postcode without its space) is its
// own key in a hash table of 12-byte slots, at most three in four taken,
// that also hold the columns when they fit 43 bits (PACK2 and PACK3 do,
// UNID does): a lookup mostly reads one cache line. About 16 bytes per
// postcode.
//
// ChoosingNameLookup answers the first names through a QueryNameLookup and
// reads the relation into a TableNameLookup when the names asked reach a
// share of the relation's rows (switchAfter()): a small import costs a few
// selects through the NAME index, a large one a single read of the
// relation, whatever the relation's size. The answers are the same. A
// relation that is read at the first name anyway (one without an index over
// NAME, or of fewer rows than one select's share) is read when prepared, so
// that a relation that cannot be read cannot be prepared; a larger one that
// turns out unreadable later is looked up by select (and a warning logged).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tie/atom.h"
#include "tie_deps/HugePageAllocator.h"

namespace tie {
class base;
class query;
}  // namespace tie

namespace tie_deps {

class NameLookup {
public:
    virtual ~NameLookup() = default;
    // False with problem() when the relation or a column is missing.
    virtual bool prepare(const std::string& relation, const std::vector<std::string>& outputs) = 0;
    // The outputs of the first row of that NAME; false when there is none.
    virtual bool first(std::u16string_view name, std::vector<tie::atom>& row) = 0;
    const std::string& problem() const { return why; }

protected:
    std::string why;
};

class QueryNameLookup : public NameLookup {
public:
    explicit QueryNameLookup(tie::base& database);
    ~QueryNameLookup() override;

    bool prepare(const std::string& relation, const std::vector<std::string>& outputs) override;
    bool first(std::u16string_view name, std::vector<tie::atom>& row) override;

private:
    tie::base& db;
    std::unique_ptr<tie::query> select;
    int nameType = tie::_notype;
    std::vector<tie::atom> parameter;
};

class TableNameLookup : public NameLookup {
public:
    explicit TableNameLookup(tie::base& database);
    ~TableNameLookup() override;

    bool prepare(const std::string& relation, const std::vector<std::string>& outputs) override;
    bool first(std::u16string_view name, std::vector<tie::atom>& row) override;
    // The distinct names held.
    size_t names() const { return held; }

private:
    // 12 bytes: the key in the low 53 bits (0 for an empty slot), the value
    // in the 43 bits above.
    struct Slot {
        uint32_t word[3] = {0, 0, 0};
        uint64_t low() const { return uint64_t(word[0]) | uint64_t(word[1]) << 32; }
        uint64_t key() const { return low() & ((uint64_t(1) << 53) - 1); }
        uint64_t value() const { return low() >> 53 | uint64_t(word[2]) << 11; }
        void set(uint64_t key, uint64_t value)
        {
            const uint64_t lowBits = key | value << 53;
            word[0] = uint32_t(lowBits);
            word[1] = uint32_t(lowBits >> 32);
            word[2] = uint32_t(value >> 11);
        }
    };
    // A row waiting for its slot to be in the processor's cache.
    struct Pending {
        uint64_t key;
        size_t home;
        uint64_t value;
    };

    void clear();  // no rows, no outputs
    void reserve(size_t rows);
    // The value kept for a row: its outputs packed into the slot's 43 bits
    // when they fit, else the number of its entry in `numbers`.
    uint64_t valueOf(const std::vector<tie::atom>& row);
    void outputsOf(uint64_t value, std::vector<tie::atom>& row) const;
    void add(std::string_view name, const std::vector<tie::atom>& row);
    void flush();
    // The key's slot: the key scrambled, scaled to the table's size.
    size_t homeOf(uint64_t key) const
    {
        return size_t((unsigned __int128)(key * 0x9E3779B97F4A7C15ull) * slots.size() >> 64);
    }
    size_t nextOf(size_t at) const { return at + 1 == slots.size() ? 0 : at + 1; }

    tie::base& db;
    std::vector<int> outputTypes;
    std::vector<size_t> outputs;  // positions in the rows added
    bool packed = false;          // the outputs fit a slot's value
    std::vector<int64_t> numbers; // otherwise: entry e's outputs at e * outputs.size()
    uint64_t entries = 0;
    // Short names: open addressing by key, linear probing, Fibonacci
    // hashing; other names in a map.
    std::vector<Slot, HugePageAllocator<Slot>> slots;
    std::unordered_map<std::string, uint64_t> longNames;
    size_t held = 0;
    std::vector<Pending> pending;
};

class ChoosingNameLookup : public NameLookup {
public:
    explicit ChoosingNameLookup(tie::base& database);
    ~ChoosingNameLookup() override;

    bool prepare(const std::string& relation, const std::vector<std::string>& outputs) override;
    bool first(std::u16string_view name, std::vector<tie::atom>& row) override;

    // The names answered by selects before the relation is read.
    size_t switchAfter() const { return limit; }
    // Whether the relation has been read into memory.
    bool tableRead() const { return readIntoTable; }
    // One select per this many rows of the relation.
    static constexpr size_t rowsPerSelect = 10000;

private:
    bool readTable(std::string& reason);  // false with the reason when the relation cannot be read

    tie::base& db;
    std::unique_ptr<QueryNameLookup> query;
    std::unique_ptr<TableNameLookup> table;
    std::string relationName;
    std::vector<std::string> outputNames;
    size_t asked = 0;
    size_t limit = 0;
    bool readIntoTable = false;
};

}  // namespace tie_deps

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
// when it is prepared, and answers from memory: what an import uses, where
// one lookup per record would cost far more than reading the relation once.
// It holds the names and, per row, the requested columns, which must be
// integers (a few bytes per row; 20 to 30 MB for a million postcodes).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tie/atom.h"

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
    size_t rows() const { return starts.empty() ? 0 : starts.size() - 1; }

private:
    void clear();  // no rows, no outputs

    tie::base& db;
    std::vector<int> outputTypes;
    std::string names;                  // every row's NAME (UTF-8), one after the other
    std::vector<uint32_t> starts;       // row i's NAME is names[starts[i], starts[i + 1])
    std::vector<int64_t> numbers;       // row i's outputs at i * outputTypes.size()
    std::vector<uint64_t> hashes;       // row i's hash of NAME
    // Open addressing by hash, linear probing: row + 1, 0 for an empty slot.
    // Rows go in in ascending order, so a probe meets the first row of a
    // repeated NAME first.
    std::vector<uint32_t> slots;
};

}  // namespace tie_deps

#pragma once
// Finds the rows of a postcode relation by its NAME column.
//
// NAME is a narrow or a wide text; the name looked up is compared in the
// column's own type. prepare() checks that the relation and its columns
// exist and says why not in problem(); first() gives the requested columns
// of the first row whose NAME equals the name.
//
// QueryNameLookup asks the database: the select "NAME == _par" with the
// name bound to "_par", answered through the relation's index over NAME
// when it has one (the postcode sheets do), else by reading the relation.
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

}  // namespace tie_deps

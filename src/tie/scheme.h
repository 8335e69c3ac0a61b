#pragma once
// The description of one query: operation, relations, projections and a
// predicate.
//
//   // select ID, NAME from import where NAME == _par
//   tie::scheme select(tie::opRead, {tie::relItem("import")},
//                      {tie::projItem("import", "ID"), tie::projItem("import", "NAME")},
//                      tie::predItem(tie::makeCompare(tie::cmpEqual, tie::_wstring,
//                          std::make_unique<tie::argNode>("import", "NAME"),
//                          std::make_unique<tie::argNode>("_par"))));
//   // insert into import (ID, NAME, NOTE)
//   tie::scheme insert(tie::opInsert, {tie::projItem("import", "ID"),
//                      tie::projItem("import", "NAME"), tie::projItem("import", "NOTE")},
//                      tie::predItem());
#include <memory>
#include <string>
#include <vector>

#include "tie/node.h"

namespace tie {

enum operation : int { opRead = 1, opInsert = 2, opModify = 3, opDelete = 4 };
enum joinMode : int { joinCross = 1, joinUnion = 2, joinPredicate = 5 };

struct relItem {
    std::string name;
    std::string alias;

    relItem() = default;
    relItem(std::string relationName, std::string secondName = "")
        : name(std::move(relationName)), alias(std::move(secondName)) {}
    bool operator==(const relItem& other) const = default;
};

struct attrRef {
    std::string relation;
    std::string attribute;
    bool operator==(const attrRef& other) const = default;
};

struct projItem {
    attrRef attr;
    attrRef second;
    int tag = 0;

    projItem() = default;
    projItem(std::string relation, std::string attribute)
        : attr{std::move(relation), std::move(attribute)} {}
};

// The predicate tree (owned; a true node when none is given) and the names
// of the parameters it references, in the order of their first use.
class predItem {
public:
    predItem();
    explicit predItem(std::unique_ptr<predicate> tree);
    predItem(std::unique_ptr<predicate> tree, std::vector<std::string> parameterNames);
    predItem(const predItem& other);
    predItem& operator=(const predItem& other);
    predItem(predItem&&) noexcept = default;
    predItem& operator=(predItem&&) noexcept = default;

    predicate* tree() const { return root.get(); }
    // Puts another tree in place (a rewritten one); the parameter names stay.
    void replaceTree(std::unique_ptr<predicate> tree);
    const std::vector<std::string>& parameters() const { return names; }

private:
    std::unique_ptr<predicate> root;
    std::vector<std::string> names;
};

class scheme {
public:
    int operation = 0;
    int joinMode = joinCross;
    std::vector<relItem> relations;
    std::vector<projItem> outputs;
    std::vector<projItem> inputs;
    predItem predicate;

    scheme() = default;
    // A read (operation 1).
    scheme(int op, std::vector<relItem> rels, std::vector<projItem> outs, predItem pred,
           int join = joinCross);
    // Any operation over the relation of the first input, join mode 1.
    scheme(int op, std::vector<projItem> ins, predItem pred);

    bool valid() const;
};

}  // namespace tie

#pragma once
// The predicate rewrite rules of a base: pairs of trees {pattern,
// replacement}. A wildcard in a pattern matches a subtree (kind 10 any node,
// 20 a predicate, 30 a value); the wildcard of the same slot in the
// replacement stands for what it matched. The planner simplifies a query's
// predicate once, bottom up, before its first run:
//
//   and(true, X) -> X      or(false, X) -> X      not(not(X)) -> X
//   and(false, X) -> false  or(true, X) -> true   not(true) -> false ...
//
// The rules work on and/or/not/true/false; comparisons are left as they are.
#include <memory>
#include <vector>

#include "tie/node.h"

namespace tie_engine {

class wildcard : public tie::predicate {
public:
    enum kinds { anyNode = 10, anyPredicate = 20, anyValue = 30 };
    wildcard(int kindNumber, int slotNumber) : kindCode(kindNumber), slotIndex(slotNumber) {}
    int type() const override { return 1; }
    std::u16string name() const override { return u"*"; }
    // "wildcard::eval a wildcard only matches in a rewrite rule".
    bool eval() override;
    std::unique_ptr<tie::node> clone() const override { return std::make_unique<wildcard>(kindCode, slotIndex); }
    int kind() const { return kindCode; }
    int slot() const { return slotIndex; }
    // Whether the wildcard may stand for the node.
    bool accepts(const tie::node& n) const;

private:
    int kindCode;
    int slotIndex;
};

struct rule {
    std::unique_ptr<tie::predicate> pattern;
    std::unique_ptr<tie::predicate> replacement;
};

class rewrite {
public:
    // The rule list of every base (see above).
    rewrite();
    size_t size() const { return rules.size(); }
    void add(std::unique_ptr<tie::predicate> pattern, std::unique_ptr<tie::predicate> replacement);
    // The simplified copy of a predicate.
    std::unique_ptr<tie::predicate> apply(const tie::predicate& tree) const;

private:
    std::unique_ptr<tie::predicate> applyAt(std::unique_ptr<tie::predicate> p) const;
    std::vector<rule> rules;
};

}  // namespace tie_engine

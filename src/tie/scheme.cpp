/*
 * Builds and checks query descriptions. A predItem owns a predicate tree, which is deep-copied
 * whenever the predItem is copied, together with the list of parameter names. A scheme bundles the
 * operation, the join mode, the relations, the input and output projections and the predItem.
 * valid() requires that every relation named by a projection or by the predicate is listed, that
 * the join mode is known, and that the operation's rules on inputs hold.
 */
#include "tie/scheme.h"

#include <algorithm>
#include <set>

namespace tie {

namespace {

// Parameter names are kept in order of first use, without duplicates. Example: arguments _a, _b,
// _a give {_a, _b}.
std::vector<std::string> parameterNames(predicate* tree) {
    std::vector<std::string> names;
    if (tree == nullptr)
        return names;
    std::vector<argNode*> args;
    tree->collectArguments(args);
    for (argNode* a : args) {
        if (a->isParameter() && std::find(names.begin(), names.end(), a->attributeName()) == names.end())
            names.push_back(a->attributeName());
    }
    return names;
}

std::unique_ptr<predicate> clonePredicate(const predicate* tree) {
    if (tree == nullptr)
        return std::make_unique<trueNode>();
    // A null source becomes a true node, so a copied predItem never holds a null tree.
    return std::unique_ptr<predicate>(static_cast<predicate*>(tree->clone().release()));
}

}  // namespace

predItem::predItem() : root(std::make_unique<trueNode>()) {}

predItem::predItem(std::unique_ptr<predicate> tree)
    : root(tree ? std::move(tree) : std::make_unique<trueNode>()), names(parameterNames(root.get())) {}

// The names are taken as given here; they are not derived from the tree.
predItem::predItem(std::unique_ptr<predicate> tree, std::vector<std::string> parameterNames)
    : root(tree ? std::move(tree) : std::make_unique<trueNode>()), names(std::move(parameterNames)) {}

predItem::predItem(const predItem& other) : root(clonePredicate(other.root.get())), names(other.names) {}

predItem& predItem::operator=(const predItem& other) {
    if (this != &other) {
        root = clonePredicate(other.root.get());
        names = other.names;
    }
    return *this;
}

// The name list is not recomputed, so it keeps describing the tree it was made with.
void predItem::replaceTree(std::unique_ptr<predicate> tree) {
    root = tree ? std::move(tree) : std::make_unique<trueNode>();
}

scheme::scheme(int op, std::vector<relItem> rels, std::vector<projItem> outs, predItem pred, int join)
    : operation(op), joinMode(join), relations(std::move(rels)), outputs(std::move(outs)),
      predicate(std::move(pred)) {}

scheme::scheme(int op, std::vector<projItem> ins, predItem pred)
    : operation(op), joinMode(joinCross), inputs(std::move(ins)), predicate(std::move(pred)) {
    // Only the first input's relation is listed. Empty inputs leave the relations empty, which
    // fails valid() for any input-needing operation.
    if (!inputs.empty())
        relations.push_back(relItem(inputs.front().attr.relation));
}

bool scheme::valid() const {
    // A relation counts as listed by its name or by its alias.
    auto listed = [this](const std::string& name) {
        return std::any_of(relations.begin(), relations.end(),
                           [&name](const relItem& r) { return r.name == name || r.alias == name; });
    };
    for (const projItem& p : inputs) {
        if (!listed(p.attr.relation))
            return false;
    }
    for (const projItem& p : outputs) {
        if (!listed(p.attr.relation))
            return false;
    }
    std::set<std::string> named;
    if (predicate.tree() != nullptr)
        predicate.tree()->collectRelations(named);
    for (const std::string& r : named) {
        // These two names are accepted without being listed.
        if (r != "#uvcs" && r != "#union" && !listed(r))
            return false;
    }
    if (joinMode != joinCross && joinMode != joinUnion && joinMode != joinPredicate)
        return false;
    std::set<std::string> inputRelations;
    for (const projItem& p : inputs)
        inputRelations.insert(p.attr.relation);
    // Example: an insert built from three inputs over "import" lists one relation and has no
    // outputs. Its inputs come from one relation, so it is valid.
    switch (operation) {
    case opRead:
    case opDelete: return inputs.empty();
    case opModify: return !inputs.empty() && inputRelations.size() <= 1;
    case opInsert:
        if (!outputs.empty() && relations.size() == 1)
            return false;
        return !inputs.empty() && inputRelations.size() <= 1;
    // This branch includes operation 0 of a default-built scheme, so such a scheme never makes a
    // query ready.
    default: return false;
    }
}

}  // namespace tie

/*
 * Simplifies predicate trees with pattern rules: false and true constants inside and and or,
 * double negation, and single-child and or or. apply rebuilds not, and and or nodes bottom-up,
 * then rewrites each rebuilt node with the first matching rule until none matches. Wildcards in a
 * pattern capture subtrees by slot, and build copies the replacement with those captures put in.
 */
#include "tie/engine/rewrite.h"

#include "tie/tieError.h"

namespace tie_engine {

using tie::node;
using tie::predicate;

// Wildcards exist only inside patterns, so evaluating one always throws.
bool wildcard::eval() { TIE_THROW("wildcard::eval a wildcard only matches in a rewrite rule"); }

bool wildcard::accepts(const node& n) const {
    switch (kindCode) {
    // anyPredicate accepts only predicate nodes, anyValue only value nodes; any other kind accepts
    // every node.
    case anyPredicate: return dynamic_cast<const predicate*>(&n) != nullptr;
    case anyValue: return dynamic_cast<const tie::valueNode*>(&n) != nullptr;
    default: return true;
    }
}

namespace {

std::unique_ptr<predicate> asPredicate(std::unique_ptr<node> n) {
    // The node is cast without a check; callers pass only nodes they know are predicates.
    return std::unique_ptr<predicate>(static_cast<predicate*>(n.release()));
}

bool matches(const node& pattern, const node& n, std::vector<const node*>& captured) {
    // Type 1 is treated as a wildcard. A slot matched twice keeps the later node, with no check
    // that both are equal.
    if (pattern.type() == 1) {
        const auto& w = static_cast<const wildcard&>(pattern);
        if (!w.accepts(n))
            return false;
        if (captured.size() <= size_t(w.slot()))
            captured.resize(size_t(w.slot()) + 1, nullptr);
        captured[size_t(w.slot())] = &n;
        return true;
    }
    if (pattern.type() != n.type() || pattern.childCount() != n.childCount())
        return false;
    // Nodes of types 58 and 59 match when their printed forms are equal.
    if (pattern.type() == 58 || pattern.type() == 59)
        return pattern.print() == n.print();
    for (size_t i = 0; i < n.childCount(); ++i) {
        if (!matches(*pattern.child(i), *n.child(i), captured))
            return false;
    }
    return true;
}

// A copy of the replacement with its wildcards replaced by what they matched.
std::unique_ptr<node> build(const node& replacement, const std::vector<const node*>& captured) {
    if (replacement.type() == 1) {
        const auto& w = static_cast<const wildcard&>(replacement);
        // Throws when the slot was never captured, through vector::at.
        return captured.at(size_t(w.slot()))->clone();
    }
    if (replacement.childCount() == 0)
        return replacement.clone();
    std::unique_ptr<node> copy;
    switch (replacement.type()) {
    case 3: copy = std::make_unique<tie::notNode>(); break;
    case 5: copy = std::make_unique<tie::andNode>(); break;
    case 6: copy = std::make_unique<tie::orNode>(); break;
    // Types other than not, and and or are cloned whole, so wildcards below them are not replaced.
    default: return replacement.clone();
    }
    for (size_t i = 0; i < replacement.childCount(); ++i)
        copy->addChild(build(*replacement.child(i), captured));
    return copy;
}

std::unique_ptr<predicate> any(int slot) { return std::make_unique<wildcard>(wildcard::anyPredicate, slot); }
std::unique_ptr<predicate> yes() { return std::make_unique<tie::trueNode>(); }
std::unique_ptr<predicate> no() { return std::make_unique<tie::falseNode>(); }

}  // namespace

rewrite::rewrite() {
    using tie::andNode;
    using tie::notNode;
    using tie::orNode;
    // Order matters: the first matching rule is applied, and after each change the rules are tried
    // again from the start.
    add(std::make_unique<andNode>(yes(), any(0)), any(0));
    add(std::make_unique<andNode>(any(0), yes()), any(0));
    add(std::make_unique<orNode>(no(), any(0)), any(0));
    add(std::make_unique<orNode>(any(0), no()), any(0));
    add(std::make_unique<andNode>(no(), any(0)), no());
    add(std::make_unique<andNode>(any(0), no()), no());
    add(std::make_unique<orNode>(yes(), any(0)), yes());
    add(std::make_unique<orNode>(any(0), yes()), yes());
    add(std::make_unique<notNode>(std::make_unique<notNode>(any(0))), any(0));
    add(std::make_unique<notNode>(yes()), no());
    add(std::make_unique<notNode>(no()), yes());
    add(std::make_unique<andNode>(any(0)), any(0));
    add(std::make_unique<orNode>(any(0)), any(0));
}

void rewrite::add(std::unique_ptr<predicate> pattern, std::unique_ptr<predicate> replacement) {
    rules.push_back({std::move(pattern), std::move(replacement)});
}

std::unique_ptr<predicate> rewrite::apply(const predicate& tree) const {
    // Children first, then the rules at this node until none applies.
    std::unique_ptr<predicate> copy;
    // Only not (3), and (5) and or (6) are rebuilt and rewritten; any other node is returned as a
    // copy.
    switch (tree.type()) {
    case 3:
    case 5:
    case 6:
        if (tree.childCount() == 0)
            return asPredicate(tree.clone());
        copy = asPredicate(tree.type() == 3 ? std::unique_ptr<node>(std::make_unique<tie::notNode>())
                           : tree.type() == 5 ? std::unique_ptr<node>(std::make_unique<tie::andNode>())
                                              : std::unique_ptr<node>(std::make_unique<tie::orNode>()));
        for (size_t i = 0; i < tree.childCount(); ++i)
            copy->addChild(apply(*static_cast<const predicate*>(tree.child(i))));
        break;
    default: return asPredicate(tree.clone());
    }
    // Example: not(not(and(true, x))) becomes x at the inner and, the inner not(x) matches
    // nothing, and the outer not(not(x)) becomes x.
    return applyAt(std::move(copy));
}

std::unique_ptr<predicate> rewrite::applyAt(std::unique_ptr<predicate> p) const {
    // Repeats until a full pass over the rules changes nothing; each rule makes the tree smaller,
    // so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (const rule& r : rules) {
            std::vector<const node*> captured;
            if (matches(*r.pattern, *p, captured)) {
                p = asPredicate(build(*r.replacement, captured));
                changed = true;
                break;
            }
        }
    }
    return p;
}

}  // namespace tie_engine

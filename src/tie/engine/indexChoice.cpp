/*
 * Finds which of a cursor's predicate members an index can serve, and walks the chosen indexes
 * together. indexConditions runs memberScan over each predicate, descends through nested ANDs, and
 * records each comparison of one of the cursor's attributes with a fixed value. choose offers that
 * list to the relation's indexes, highest key count first, and keeps one position per usable
 * index. first and next then intersect those positions by moving each one forward to the highest
 * current record.
 */
#include "tie/engine/indexChoice.h"

#include <algorithm>

#include "tie/engine/relationTtr2.h"
#include "tie/node.h"

namespace tie_engine {

namespace {

// The value a constant or parameter leaf stands for; null for attributes.
const tie::atom* constantOf(const tie::node* n) {
    if (n == nullptr)
        return nullptr;
    // Leaves are told apart by their type() code and read through the matching cast. An argument
    // leaf stands for a value only when it is a parameter.
    if (n->type() == 58)
        return &static_cast<const tie::constNode*>(n)->value();
    if (n->type() == 59) {
        const auto* arg = static_cast<const tie::argNode*>(n);
        return arg->isParameter() ? arg->boundValue() : nullptr;
    }
    return nullptr;
}

// An attribute leaf belongs to this cursor when its bound atom lies inside values, so its column
// is that atom's offset: a leaf bound at values.data() + 3 gives column 3.
struct memberScan {
    const std::vector<tie::atom>& values;
    std::vector<indexCondition>& out;
    bool earlierRowsFixed;

    bool ownValue(const tie::atom* bound) const {
        return !values.empty() && bound >= values.data() && bound < values.data() + values.size();
    }

    // The attribute position of an attribute leaf bound to this cursor's
    // values, or -1.
    int columnOf(const tie::node* n) const {
        if (n == nullptr || n->type() != 59)
            return -1;
        const auto* arg = static_cast<const tie::argNode*>(n);
        const tie::atom* bound = arg->boundValue();
        if (arg->isParameter() || bound == nullptr || !ownValue(bound))
            return -1;
        return int(bound - values.data());
    }

    // The value of an equality's other side: a constant, a parameter, or
    // (when the rows read before are fixed) an attribute of another relation.
    const tie::atom* equalValueOf(const tie::node* n) const {
        if (const tie::atom* value = constantOf(n))
            return value;
        // Another relation's attribute counts only when its row is fixed. A leaf bound into values
        // is this cursor's own column, which gives no key.
        if (!earlierRowsFixed || n == nullptr || n->type() != 59)
            return nullptr;
        const tie::atom* bound = static_cast<const tie::argNode*>(n)->boundValue();
        return bound == nullptr || ownValue(bound) ? nullptr : bound;
    }

    void member(const tie::node* n) {
        if (n == nullptr)
            return;
        const int code = n->type();
        if (code == 5) {  // an AND inside the AND: its members must hold as well
            for (size_t i = 0; i < n->childCount(); ++i)
                member(n->child(i));
            return;
        }
        // Apart from ANDs, only two-operand members can give a condition; all other members are
        // left to the cursor's row check.
        if (n->childCount() != 2)
            return;
        // Collation members need the attribute on the left and a constant on the right. The
        // condition also carries the node's collated pattern.
        if (code >= codeCollatedBeginString && code <= codeWordsBeginSafe) {  // collation nodes: attribute, pattern
            const int column = columnOf(n->child(0));
            const tie::atom* value = constantOf(n->child(1));
            if (column < 0 || value == nullptr)
                return;
            const auto* collation = static_cast<const tie::CollationNode*>(n);
            const conditionKind kind = code <= codeCollatedBeginWstring    ? conditionKind::beginsWith
                                       : code <= codeCollatedMiddleWstring ? conditionKind::contains
                                                                           : conditionKind::wordBegins;
            out.push_back({size_t(column), kind, code, value, &collation->collatedPattern()});
            return;
        }
        const tie::node* left = n->child(0);
        const tie::node* right = n->child(1);
        const bool equality = code == codeEqualInt || code == codeEqualLongLong || code == codeEqualString ||
                              code == codeEqualWstring;
        int column = columnOf(left);
        const tie::atom* value = equality ? equalValueOf(right) : constantOf(right);
        // Only equalities are tried both ways round, so 5 = ID works like ID = 5.
        if (equality && (column < 0 || value == nullptr)) {
            column = columnOf(right);
            value = equalValueOf(left);
        }
        if (column < 0 || value == nullptr)
            return;
        if (equality)
            out.push_back({size_t(column), conditionKind::equal, code, value, nullptr});
        else if (code == codeBeginLikeString || code == codeBeginLikeWstring)
            out.push_back({size_t(column), conditionKind::beginsWith, code, value, nullptr});
        else if (code == codeMiddleLikeString || code == codeMiddleLikeWstring)
            out.push_back({size_t(column), conditionKind::contains, code, value, nullptr});
    }
};

}  // namespace

std::vector<indexCondition> indexConditions(const std::vector<tie::atom>& values,
                                            const std::vector<tie::predicate*>& predicates, bool earlierRowsFixed) {
    std::vector<indexCondition> out;
    memberScan scan{values, out, earlierRowsFixed};
    for (tie::predicate* p : predicates)
        scan.member(p);
    return out;
}

bool indexChoice::choose(relationTtr2& relation, const std::vector<tie::atom>& values,
                         const std::vector<tie::predicate*>& predicates, bool earlierRowsFixed) {
    positions.clear();
    conditions.clear();
    // The lists are cleared first, so a reused choice keeps nothing from an earlier one.
    if (relation.indexList().empty())
        return false;
    conditions = indexConditions(values, predicates, earlierRowsFixed);
    if (conditions.empty())
        return false;
    // If every index reports 0 keys, the descending loop below never runs.
    uint32_t strongest = 0;
    for (const auto& [name, index] : relation.indexList())
        strongest = std::max(strongest, index->keyCount());
    // Stronger indexes first; every usable index adds its position.
    for (uint32_t k = strongest; k >= 1; --k) {
        for (const auto& [name, index] : relation.indexList()) {
            std::vector<const indexCondition*> chosen;
            if (index->keyCount() != k || !index->usable(conditions, chosen))
                continue;
            if (auto p = index->position(chosen))
                positions.push_back(std::move(p));
        }
    }
    return active();
}

// Each pass takes the highest current record and moves the other positions forward to it, starting
// over when one overshoots. Example: positions at 3 and 5 aim at 5; if the first skips from 3 to
// 6, the next pass aims at 6. With no positions it returns -1.
int64_t indexChoice::align() {
    for (;;) {
        int64_t highest = -1;
        for (const auto& p : positions) {
            int64_t r = p->current();
            // One exhausted position ends the intersection.
            if (r < 0)
                return -1;
            highest = std::max(highest, r);
        }
        bool aligned = true;
        for (const auto& p : positions) {
            while (p->current() >= 0 && p->current() < highest)
                p->advance();
            if (p->current() != highest)
                aligned = false;
        }
        if (aligned)
            return highest;
    }
}

// Assumes every position stands on the record last returned; one step each moves past it before
// realigning.
int64_t indexChoice::next() {
    for (const auto& p : positions)
        p->advance();
    return align();
}

}  // namespace tie_engine

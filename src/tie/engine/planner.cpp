/*
 * Builds the executor for a query scheme. createExecutor first binds the predicate's parameters,
 * rewriting the predicate through the base's rules only on the first run, and ties its attributes
 * to the base. It then dispatches on the number of relations, the operation and the join mode.
 * Each builder maps projected attribute names to heading positions, asks the relation or relations
 * for cursor descriptions through a cursorRequest, and keeps only the cheapest. Modify and delete
 * are never planned: their builders always end by throwing. For reads over several relations, the
 * predicate is split into top-level conjuncts, and each conjunct is checked at the latest relation
 * it names.
 */
#include "tie/engine/planner.h"

#include <algorithm>
#include <set>

#include "tie/base.h"
#include "tie/engine/executorCross.h"
#include "tie/engine/relationTtr2.h"
#include "tie/scheme.h"
#include "tie/tieError.h"

namespace tie_engine {

namespace {

size_t attributeIndex(relation* rel, const std::string& attrName) {
    // A relationTtr2 resolves the name itself; any other relation is searched linearly, so a
    // duplicated name resolves to its first position.
    if (auto* ttr = dynamic_cast<relationTtr2*>(rel))
        return ttr->attrIdx(attrName);
    const auto& attrs = rel->attributes();
    for (size_t i = 0; i < attrs.size(); ++i) {
        if (attrs[i].name == attrName)
            return i;
    }
    TIE_THROW("planner::createExecutor cannot find attribute name '%s' (relation '%s')", attrName.c_str(),
              rel->name().c_str());
}

// Callers must pass a non-empty vector. min_element returns the first of equal costs, so ties go
// to the description listed earliest.
curInfo* cheapest(const std::vector<curInfo*>& infos) {
    return *std::min_element(infos.begin(), infos.end(),
                             [](const curInfo* a, const curInfo* b) { return a->cost() < b->cost(); });
}

}  // namespace

void planner::prepare(const tie::scheme& scheme) {
    relationNames.clear();
    for (const tie::relItem& r : scheme.relations)
        relationNames.push_back(r.name);
    // Only the names are kept; relations are looked up again through the base on every
    // createExecutor call.
    isPrepared = true;
}

void planner::clear() {
    // Resetting paramsBound makes the next createExecutor rewrite the predicate through the rules
    // again.
    isPrepared = false;
    paramsBound = false;
    relationNames.clear();
}

void planner::bindParams(tie::scheme& scheme, std::vector<tie::atom>& parameters, const char* method) {
    const std::vector<std::string>& names = scheme.predicate.parameters();
    // Checking only the count lets a wrong name pass here; it is caught below, under the same
    // message.
    if (names.size() != parameters.size())
        TIE_THROW("planner::%s different sizes of predicate param array and query input params", method);
    std::vector<tie::argNode*> args;
    if (scheme.predicate.tree() != nullptr)
        scheme.predicate.tree()->collectArguments(args);
    for (tie::argNode* a : args) {
        if (!a->isParameter())
            continue;
        // A parameter is matched by its name's position in the scheme's list. With names
        // {"a","b"}, an argument named "b" binds to parameters[1]. A duplicated name binds to its
        // first occurrence.
        auto found = std::find(names.begin(), names.end(), a->attributeName());
        if (found == names.end())
            TIE_THROW("planner::%s different sizes of predicate param array and query input params", method);
        a->bind(&parameters[size_t(found - names.begin())]);
    }
}

void planner::substitutePredParams(tie::scheme& scheme, std::vector<tie::atom>& parameters) {
    bindParams(scheme, parameters, "substitutePredParams");
    // Later createExecutor calls see this flag and only rebind, skipping the rule rewrite.
    paramsBound = true;
}

void planner::completePredParams(tie::scheme& scheme, std::vector<tie::atom>& parameters) {
    bindParams(scheme, parameters, "completePredParams");
}

std::unique_ptr<executor> planner::createExecutor(tie::scheme& scheme, tie::base& base,
                                                  std::vector<tie::atom>& parameters) {
    if (paramsBound) {
        // The tree was already rewritten on an earlier run, so only the parameter addresses are
        // refreshed for this call's vector.
        completePredParams(scheme, parameters);
    } else {
        if (scheme.predicate.tree() != nullptr)
            scheme.predicate.replaceTree(base.rules().apply(*scheme.predicate.tree()));
        substitutePredParams(scheme, parameters);
    }
    // Parameters are bound before relations, after the rewrite, so binding acts on the final tree.
    if (scheme.predicate.tree() != nullptr)
        scheme.predicate.tree()->bindRelation(base);
    // Zero relations also takes this branch; the cross builders then handle or reject it.
    if (scheme.relations.size() != 1) {
        switch (scheme.operation) {
        case tie::opRead:
            if (scheme.joinMode == tie::joinUnion)
                return createExecReadUnion(scheme, base);
            return createExecReadCross(scheme, base);
        case tie::opInsert: return createExecInsertCross(scheme, base);
        default: return createExecRefusedCross(scheme, base);
        }
    }
    const std::string& relName = scheme.relations.front().name;
    relation* rel = base.findRelation(relName);
    if (rel == nullptr)
        TIE_THROW("planner::createExecutor cannot find single relation %s", relName.c_str());
    switch (scheme.operation) {
    case tie::opRead: return createExecReadSingle(scheme, rel);
    case tie::opInsert: return createExecInsertSingle(scheme, rel);
    case tie::opModify:
        // Whether outputs are present only changes the method name shown in the refusal message.
        return createExecRefused(scheme, rel,
                                 scheme.outputs.empty() ? "createExecModifNFSingle" : "createExecModifSingle");
    default:
        return createExecRefused(scheme, rel,
                                 scheme.outputs.empty() ? "createExecDeleteNFSingle" : "createExecDeleteSingle");
    }
}

std::unique_ptr<executor> planner::createExecReadSingle(tie::scheme& scheme, relation* rel) {
    cursorRequest request;
    request.read = true;
    // The outputs vector follows scheme.outputs order, so the executor's output atoms line up with
    // the projection.
    for (const tie::projItem& p : scheme.outputs)
        request.outputs.push_back(attributeIndex(rel, p.attr.attribute));
    request.predicate = scheme.predicate.tree();
    request.relationAlias = scheme.relations.front().alias;
    std::vector<curInfo*> infos;
    // If the relation cannot serve the request it may throw its own error; an empty result is
    // reported here instead.
    rel->createCursorInfo(infos, request);
    if (infos.empty())
        TIE_THROW("planner::createExecReadSingle cannot prepare apropriate cursor for relation %s",
                  rel->name().c_str());
    // Descriptions that lose to the cheapest are released, and the executor receives the one that
    // was kept.
    return std::make_unique<execReadSingle>(rel, keepCheapest(rel, infos));
}

std::unique_ptr<executor> planner::createExecInsertSingle(tie::scheme& scheme, relation* rel) {
    cursorRequest request;
    request.insert = true;
    // Inputs are mapped the same way, so the cursor's input atoms follow scheme.inputs order.
    for (const tie::projItem& p : scheme.inputs)
        request.inputs.push_back(attributeIndex(rel, p.attr.attribute));
    std::vector<curInfo*> infos;
    rel->createCursorInfo(infos, request);
    if (infos.empty())
        TIE_THROW("planner::createExecInsertSingle cannot prepare apropriate cursor for relation %s",
                  rel->name().c_str());
    return std::make_unique<execInsertSingle>(rel, keepCheapest(rel, infos));
}

// Modify and delete: relation files refuse such cursors, with their own message.
std::unique_ptr<executor> planner::createExecRefused(tie::scheme& scheme, relation* rel, const char* method) {
    cursorRequest request;
    request.update = scheme.operation == tie::opModify;
    request.remove = scheme.operation == tie::opDelete;
    // Read is set as well, mirroring the request that a modify or delete cursor would need.
    request.read = true;
    std::vector<curInfo*> infos;
    rel->createCursorInfo(infos, request);
    // If the relation returned descriptions instead of refusing, they are released before the
    // unconditional throw.
    for (curInfo* info : infos)
        rel->releaseCursorInfo(info);
    TIE_THROW("planner::%s cannot prepare apropriate cursor for relation %s", method, rel->name().c_str());
}

}  // namespace tie_engine

namespace tie_engine {

namespace {

// The top-level conjuncts of a predicate (the children of an and, else the
// predicate itself); true nodes are dropped.
void conjunctsOf(tie::predicate* p, std::vector<tie::predicate*>& out) {
    // A null tree contributes no conjuncts. The codes tested here are the and and true node types
    // named in the comment above.
    if (p == nullptr || p->type() == 10)
        return;
    if (p->type() == 5) {
        for (size_t i = 0; i < p->childCount(); ++i)
            conjunctsOf(static_cast<tie::predicate*>(p->child(i)), out);
        return;
    }
    out.push_back(p);
}

// The name the predicate uses for a relation of the scheme.
const std::string& usedName(const tie::relItem& r) { return r.alias.empty() ? r.name : r.alias; }

// The relations of the scheme an equality between two attributes links.
bool linksRelations(tie::predicate* p) {
    // Only these comparison codes count as a link; any other conjunct leaves the join treated as a
    // plain cross.
    if (p->type() != 13 && p->type() != 19 && p->type() != 25 && p->type() != 31 && p->type() != 37)
        return false;
    auto* a = dynamic_cast<tie::argNode*>(p->child(0));
    // A comparison with one child yields a null second argument and so never links.
    auto* b = dynamic_cast<tie::argNode*>(p->childCount() > 1 ? p->child(1) : nullptr);
    // Both sides must be attributes of different relations. A parameter or constant side only
    // restricts one relation.
    return a != nullptr && b != nullptr && !a->isParameter() && !b->isParameter() &&
           a->relationName() != b->relationName();
}

}  // namespace

relation* planner::makeRelationPrep(tie::base& base, const std::string& name) {
    relation* rel = base.findRelation(name);
    if (rel == nullptr)
        TIE_THROW("planner::makeRelationPrep cannot find relation '%s'", name.c_str());
    return rel;
}

std::unique_ptr<executor> planner::createExecReadCross(tie::scheme& scheme, tie::base& base) {
    const std::vector<tie::relItem>& rels = scheme.relations;
    std::vector<planLevel> levels(rels.size());
    for (size_t k = 0; k < rels.size(); ++k)
        levels[k].rel = makeRelationPrep(base, rels[k].name);
    auto levelOf = [&rels](const std::string& name) -> int {
        for (size_t k = 0; k < rels.size(); ++k) {
            // Matching is by alias when one is given, so the same relation under two aliases gets
            // two levels; a repeated used name resolves to its first level.
            if (usedName(rels[k]) == name)
                return int(k);
        }
        return -1;
    };
    // Each conjunct goes to the last relation it names.
    std::vector<tie::predicate*> conjuncts;
    conjunctsOf(scheme.predicate.tree(), conjuncts);
    std::vector<std::vector<tie::predicate*>> perLevel(rels.size());
    bool linked = false;
    for (tie::predicate* c : conjuncts) {
        std::set<std::string> named;
        c->collectRelations(named);
        // Starting at 0 puts a conjunct that names no relation, such as one over parameters only,
        // at the first level.
        int last = 0;
        for (const std::string& n : named) {
            const int k = levelOf(n);
            if (k < 0)
                TIE_THROW("planner::predicateDealReorder cannot find relation '%s'", n.c_str());
            last = std::max(last, k);
        }
        // A conjunct naming relations 0 and 2 goes to level 2, where rows of all three levels are
        // known, so it can be checked there.
        perLevel[size_t(last)].push_back(c);
        linked = linked || linksRelations(c);
    }
    std::vector<outputSlot> slots;
    std::vector<std::vector<size_t>> outputs(rels.size());
    for (const tie::projItem& p : scheme.outputs) {
        const int k = levelOf(p.attr.relation);
        if (k < 0)
            TIE_THROW("planner::createExecReadCross cannot find relation '%s'", p.attr.relation.c_str());
        // A slot records the level and the position within that level's outputs. For outputs A.x,
        // B.y, A.z the slots are (0,0), (1,0), (0,1), and level 0 delivers x then z.
        slots.push_back({size_t(k), outputs[size_t(k)].size()});
        outputs[size_t(k)].push_back(attributeIndex(levels[size_t(k)].rel, p.attr.attribute));
    }
    for (size_t k = 0; k < rels.size(); ++k) {
        planLevel& level = levels[k];
        level.condition = std::make_unique<conjunction>(perLevel[k]);
        cursorRequest request;
        request.read = true;
        request.outputs = outputs[k];
        // A level with no conjuncts gets a null predicate, so its cursor does not evaluate an
        // empty conjunction.
        request.predicate = level.condition->empty() ? nullptr : level.condition.get();
        request.relationAlias = rels[k].alias;
        request.aliasOnly = true;
        // Every level after the first runs with the earlier levels' rows fixed, which allows index
        // lookups on equalities with those rows.
        request.earlierRowsFixed = k > 0;
        if (scheme.predicate.tree() != nullptr)
            request.bindOnly.push_back(scheme.predicate.tree());
        std::vector<curInfo*> infos;
        level.rel->createCursorInfo(infos, request);
        if (infos.empty())
            TIE_THROW("planner::createExecReadCross cannot prepare apropriate cursor for relation %s",
                      level.rel->name().c_str());
        level.info = keepCheapest(level.rel, infos);
    }
    // A relation linked to an earlier one by an equality of attributes is
    // read as the detail of its major relation.
    if (linked && scheme.joinMode == tie::joinCross)
        return std::make_unique<ExecReadMajorDetail>(std::move(levels), std::move(slots));
    return std::make_unique<execReadCross>(std::move(levels), std::move(slots));
}

std::unique_ptr<executor> planner::createExecReadUnion(tie::scheme& scheme, tie::base& base) {
    const std::vector<tie::relItem>& rels = scheme.relations;
    // The two atoms live on the heap, so moving the owning pointer into the executor keeps their
    // addresses, which are bound to #uvcs arguments, unchanged.
    auto uvcs = std::unique_ptr<tie::atom[]>(new tie::atom[2]);
    uvcs[0] = tie::atom(std::string());
    uvcs[1] = tie::atom(int64_t(0), tie::_uint);
    // "#uvcs.name" and "#uvcs.id" read the member being read; the conjuncts
    // that name nothing else choose the members now.
    std::vector<tie::argNode*> args;
    if (scheme.predicate.tree() != nullptr)
        scheme.predicate.tree()->collectArguments(args);
    for (tie::argNode* a : args) {
        if (a->relationName() == "#uvcs") {
            // Only name and id exist on #uvcs; any other attribute throws.
            if (a->attributeName() == "name")
                a->bind(&uvcs[0]);
            else if (a->attributeName() == "id")
                a->bind(&uvcs[1]);
            else
                TIE_THROW("planner::createExecReadUnion #uvcs has no attribute '%s'", a->attributeName().c_str());
        }
    }
    std::vector<tie::predicate*> conjuncts;
    conjunctsOf(scheme.predicate.tree(), conjuncts);
    std::vector<tie::predicate*> choosing;
    for (tie::predicate* c : conjuncts) {
        std::set<std::string> named;
        c->collectRelations(named);
        // Only conjuncts that name #uvcs and nothing else can be decided before any member is
        // read.
        if (named.size() == 1 && *named.begin() == "#uvcs")
            choosing.push_back(c);
    }
    // The list holds every relation's used name, chosen or not, so that member cursors accept
    // references to any member.
    std::vector<std::string> names = {"#union"};
    for (const tie::relItem& r : rels)
        names.push_back(usedName(r));
    std::vector<execReadUnion::member> members;
    for (size_t k = 0; k < rels.size(); ++k) {
        relation* rel = makeRelationPrep(base, rels[k].name);
        uvcs[0] = tie::atom(rel->name());
        // The id is the relation's position in the scheme, and it is kept in the member below even
        // when earlier relations were dropped.
        uvcs[1] = tie::atom(int64_t(k), tie::_uint);
        bool chosen = true;
        for (tie::predicate* c : choosing)
            chosen = chosen && c->eval();
        if (chosen)
            members.push_back({rel, nullptr, uint32_t(k)});
    }
    const char* method = members.size() == 1 ? "createExecReadUnionSingle" : "createExecReadUnion";
    for (execReadUnion::member& m : members) {
        cursorRequest request;
        request.read = true;
        for (const tie::projItem& p : scheme.outputs)
            request.outputs.push_back(attributeIndex(m.rel, p.attr.attribute));
        // Every member evaluates the whole predicate, and the names list lets references to other
        // members resolve to it.
        request.predicate = scheme.predicate.tree();
        request.otherNames = names;
        std::vector<curInfo*> infos;
        m.rel->createCursorInfo(infos, request);
        if (infos.empty())
            TIE_THROW("planner::%s cannot prepare apropriate cursor for relation %s", method, m.rel->name().c_str());
        m.info = keepCheapest(m.rel, infos);
    }
    return std::make_unique<execReadUnion>(std::move(members), std::move(uvcs));
}

std::unique_ptr<executor> planner::createExecInsertCross(tie::scheme& scheme, tie::base& base) {
    // This only checks that each relation exists; the insert goes to a single target.
    for (const tie::relItem& r : scheme.relations)
        makeRelationPrep(base, r.name);
    // The target is the relation of the first input, so at least one input is required. Every
    // input attribute is then looked up in that target.
    relation* target = makeRelationPrep(base, scheme.inputs.front().attr.relation);
    cursorRequest request;
    request.insert = true;
    for (const tie::projItem& p : scheme.inputs)
        request.inputs.push_back(attributeIndex(target, p.attr.attribute));
    std::vector<curInfo*> infos;
    target->createCursorInfo(infos, request);
    if (infos.empty())
        TIE_THROW("planner::createExecInsertCross cannot prepare apropriate cursor for relation %s",
                  target->name().c_str());
    return std::make_unique<execInsertCross>(target, keepCheapest(target, infos));
}

// Modify and delete over several relations: the relations refuse such
// cursors with their own message.
std::unique_ptr<executor> planner::createExecRefusedCross(tie::scheme& scheme, tie::base& base) {
    const bool modify = scheme.operation == tie::opModify;
    // The first relation either throws its own refusal or reaches the throw below, so the loop
    // body never runs a second time.
    for (const tie::relItem& r : scheme.relations) {
        relation* rel = makeRelationPrep(base, r.name);
        cursorRequest request;
        request.update = modify;
        request.remove = !modify;
        request.read = true;
        std::vector<curInfo*> infos;
        rel->createCursorInfo(infos, request);
        for (curInfo* info : infos)
            rel->releaseCursorInfo(info);
        TIE_THROW("planner::%s cannot prepare apropriate cursor for relation %s",
                  modify ? "createExecModifCross" : "createExecDeleteCross", rel->name().c_str());
    }
    // This is reached only when the scheme lists no relations.
    TIE_THROW("planner::createExecutor scheme without relations");
}

curInfo* planner::keepCheapest(relation* rel, std::vector<curInfo*>& infos) {
    curInfo* chosen = cheapest(infos);
    // The released pointers stay in infos, so callers must not use that vector again. Ownership of
    // the chosen description passes to the caller.
    for (curInfo* other : infos) {
        if (other != chosen)
            rel->releaseCursorInfo(other);
    }
    return chosen;
}

}  // namespace tie_engine

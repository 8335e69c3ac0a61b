#include "tie/engine/planner.h"

#include <algorithm>

#include "tie/base.h"
#include "tie/engine/relationTtr2.h"
#include "tie/scheme.h"
#include "tie/tieError.h"

namespace tie_engine {

namespace {

size_t attributeIndex(relation* rel, const std::string& attrName) {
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

curInfo* cheapest(const std::vector<curInfo*>& infos) {
    return *std::min_element(infos.begin(), infos.end(),
                             [](const curInfo* a, const curInfo* b) { return a->cost() < b->cost(); });
}

}  // namespace

void planner::prepare(const tie::scheme& scheme) {
    relationNames.clear();
    for (const tie::relItem& r : scheme.relations)
        relationNames.push_back(r.name);
    isPrepared = true;
}

void planner::clear() {
    isPrepared = false;
    paramsBound = false;
    relationNames.clear();
}

void planner::bindParams(tie::scheme& scheme, std::vector<tie::atom>& parameters, const char* method) {
    const std::vector<std::string>& names = scheme.predicate.parameters();
    if (names.size() != parameters.size())
        TIE_THROW("planner::%s different sizes of predicate param array and query input params", method);
    std::vector<tie::argNode*> args;
    if (scheme.predicate.tree() != nullptr)
        scheme.predicate.tree()->collectArguments(args);
    for (tie::argNode* a : args) {
        if (!a->isParameter())
            continue;
        auto found = std::find(names.begin(), names.end(), a->attributeName());
        if (found == names.end())
            TIE_THROW("planner::%s different sizes of predicate param array and query input params", method);
        a->bind(&parameters[size_t(found - names.begin())]);
    }
}

void planner::substitutePredParams(tie::scheme& scheme, std::vector<tie::atom>& parameters) {
    bindParams(scheme, parameters, "substitutePredParams");
    paramsBound = true;
}

void planner::completePredParams(tie::scheme& scheme, std::vector<tie::atom>& parameters) {
    bindParams(scheme, parameters, "completePredParams");
}

std::unique_ptr<executor> planner::createExecutor(tie::scheme& scheme, tie::base& base,
                                                  std::vector<tie::atom>& parameters) {
    if (paramsBound)
        completePredParams(scheme, parameters);
    else
        substitutePredParams(scheme, parameters);
    if (scheme.predicate.tree() != nullptr)
        scheme.predicate.tree()->bindRelation(base);
    if (scheme.relations.size() != 1)
        TIE_THROW("planner::createExecutor queries over %u relations are not supported",
                  unsigned(scheme.relations.size()));
    const std::string& relName = scheme.relations.front().name;
    relation* rel = base.findRelation(relName);
    if (rel == nullptr)
        TIE_THROW("planner::createExecutor cannot find single relation %s", relName.c_str());
    switch (scheme.operation) {
    case tie::opRead: return createExecReadSingle(scheme, rel);
    case tie::opInsert: return createExecInsertSingle(scheme, rel);
    case tie::opModify:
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
    for (const tie::projItem& p : scheme.outputs)
        request.outputs.push_back(attributeIndex(rel, p.attr.attribute));
    request.predicate = scheme.predicate.tree();
    request.relationAlias = scheme.relations.front().alias;
    std::vector<curInfo*> infos;
    rel->createCursorInfo(infos, request);
    if (infos.empty())
        TIE_THROW("planner::createExecReadSingle cannot prepare apropriate cursor for relation %s",
                  rel->name().c_str());
    curInfo* chosen = cheapest(infos);
    for (curInfo* other : infos) {
        if (other != chosen)
            rel->releaseCursorInfo(other);
    }
    return std::make_unique<execReadSingle>(rel, chosen);
}

std::unique_ptr<executor> planner::createExecInsertSingle(tie::scheme& scheme, relation* rel) {
    cursorRequest request;
    request.insert = true;
    for (const tie::projItem& p : scheme.inputs)
        request.inputs.push_back(attributeIndex(rel, p.attr.attribute));
    std::vector<curInfo*> infos;
    rel->createCursorInfo(infos, request);
    if (infos.empty())
        TIE_THROW("planner::createExecInsertSingle cannot prepare apropriate cursor for relation %s",
                  rel->name().c_str());
    curInfo* chosen = cheapest(infos);
    for (curInfo* other : infos) {
        if (other != chosen)
            rel->releaseCursorInfo(other);
    }
    return std::make_unique<execInsertSingle>(rel, chosen);
}

// Modify and delete: relation files refuse such cursors, with their own message.
std::unique_ptr<executor> planner::createExecRefused(tie::scheme& scheme, relation* rel, const char* method) {
    cursorRequest request;
    request.update = scheme.operation == tie::opModify;
    request.remove = scheme.operation == tie::opDelete;
    request.read = true;
    std::vector<curInfo*> infos;
    rel->createCursorInfo(infos, request);
    for (curInfo* info : infos)
        rel->releaseCursorInfo(info);
    TIE_THROW("planner::%s cannot prepare apropriate cursor for relation %s", method, rel->name().c_str());
}

}  // namespace tie_engine

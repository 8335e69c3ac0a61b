#pragma once
// Turns a valid scheme into an executor: binds the predicate's parameters to
// the query's parameter values, finds the relations through the base, asks
// them for cursor descriptions and picks the executor by operation, number of
// relations and join mode (executor.h, executorCross.h).
#include <memory>
#include <string>
#include <vector>

#include "tie/atom.h"
#include "tie/engine/executor.h"

namespace tie {
class base;
class scheme;
}  // namespace tie

namespace tie_engine {

class planner {
public:
    bool prepared() const { return isPrepared; }
    // Records the scheme's relations (first exec of a query).
    void prepare(const tie::scheme& scheme);
    void clear();

    std::unique_ptr<executor> createExecutor(tie::scheme& scheme, tie::base& base,
                                             std::vector<tie::atom>& parameters);

    // Bind the parameter arguments of the predicate (argNodes without a
    // relation) to the parameter atoms, by the scheme's parameter names.
    void substitutePredParams(tie::scheme& scheme, std::vector<tie::atom>& parameters);
    void completePredParams(tie::scheme& scheme, std::vector<tie::atom>& parameters);

private:
    void bindParams(tie::scheme& scheme, std::vector<tie::atom>& parameters, const char* method);
    std::unique_ptr<executor> createExecReadSingle(tie::scheme& scheme, relation* rel);
    std::unique_ptr<executor> createExecInsertSingle(tie::scheme& scheme, relation* rel);
    std::unique_ptr<executor> createExecRefused(tie::scheme& scheme, relation* rel, const char* method);
    // Several relations.
    relation* makeRelationPrep(tie::base& base, const std::string& name);
    std::unique_ptr<executor> createExecReadCross(tie::scheme& scheme, tie::base& base);
    std::unique_ptr<executor> createExecReadUnion(tie::scheme& scheme, tie::base& base);
    std::unique_ptr<executor> createExecInsertCross(tie::scheme& scheme, tie::base& base);
    std::unique_ptr<executor> createExecRefusedCross(tie::scheme& scheme, tie::base& base);
    // The cheapest description; the others are released.
    static curInfo* keepCheapest(relation* rel, std::vector<curInfo*>& infos);

    bool isPrepared = false;
    bool paramsBound = false;
    std::vector<std::string> relationNames;
};

}  // namespace tie_engine

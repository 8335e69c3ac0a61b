#pragma once
// Turns a valid scheme into an executor: binds the predicate's parameters to
// the query's parameter values, finds the relation through the base, asks it
// for a cursor description and picks the executor by operation. Queries over
// one relation are planned; several relations are refused for now.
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

    bool isPrepared = false;
    bool paramsBound = false;
    std::vector<std::string> relationNames;
};

}  // namespace tie_engine

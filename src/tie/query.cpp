/*
 * Runs one query against a base. The query object holds a scheme, the parameter values, a planner
 * that prepares the scheme once, and the executor that the planner builds for each run. The calls
 * go in this order: base and scheme (through the two-argument constructor, or through init and
 * setScheme), optionally parameters, then exec, and then fetch and output for each row, or input
 * for each row of an insert. The state is before-init until a base and a valid scheme are both
 * present, and initialised after that. Exec then moves it to first row or finished, and fetch
 * moves it to fetching. Every swap of the executor stores a null executor before the old one is
 * closed, so exe is never null, even when close throws.
 */
#include "tie/query.h"

#include "tie/base.h"
#include "tie/engine/executor.h"
#include "tie/engine/planner.h"
#include "tie/tieError.h"

namespace tie {

// Starting with a null executor and an empty planner lets reset and exec work on a freshly built
// query.
query::query() : exe(std::make_unique<tie_engine::execNull>()), plan(std::make_unique<tie_engine::planner>()) {}

query::query(base* database, const scheme& description) : query() {
    init(database);
    setScheme(description);
}

query::~query() {
    try {
        // Exceptions from closing the executor are logged here and do not leave the destructor.
        reset(false, false);
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
}

// Only before-init or initialised is chosen here, so any row state is overwritten by these two.
void query::updateState() { st = (db != nullptr && hasScheme && sch.valid()) ? _initialised : _before_init; }

bool query::init(base* database) {
    // The reset runs before the null check, so a null base still closes the current run and keeps
    // the old base.
    reset(true, true);
    if (database == nullptr)
        TIE_THROW("query::init cannot set 0 as base pointer");
    db = database;
    updateState();
    return hasScheme && sch.valid();
}

void query::setScheme(const scheme& description) {
    reset(true, true);
    if (!description.valid())
        TIE_THROW("query::query cannot create query from an invalid scheme");
    // The planner forgets the old scheme, so the next exec prepares this one.
    plan->clear();
    sch = description;
    hasScheme = true;
    // There is one default atom per parameter name, for runs that never call parameters().
    params.resize(sch.predicate.parameters().size());
    updateState();
}

std::vector<atom>& query::parameters(const std::vector<atom>& values) {
    if (!hasScheme || !sch.valid())
        TIE_THROW("query::parameters cannot call parameters() before scheme initialisation");
    params = values;
    return params;
}

bool query::exec() {
    if (st == _before_init)
        TIE_THROW("query::exec cannot call exec() when its state is _before_init");
    // The previous run is closed before a new one starts. The order is the same as in reset.
    if (exe) {
        std::unique_ptr<tie_engine::executor> old = std::move(exe);
        exe = std::make_unique<tie_engine::execNull>();
        old->close();
    }
    // The planner prepares once for each scheme, until setScheme or reset clears it.
    if (!plan->prepared())
        plan->prepare(sch);
    exe = plan->createExecutor(sch, *db, params);
    exe->setQuery(this);
    bool found = exe->exec();
    // Exec already stands on the first row, so the first fetch must not advance.
    st = found ? _firstRow : _finished;
    return found;
}

bool query::fetch() {
    // Example: with rows A and B, exec gives state 2. The first fetch gives state 3 and true (A).
    // The second calls next and returns true (B). The third gets false from next, sets state 4 and
    // returns false.
    if (st == _firstRow) {
        st = _fetching;
        return true;
    }
    if (st == _fetching) {
        if (exe->next())
            return true;
        st = _finished;
        return false;
    }
    // Before-init, initialised and finished all end here.
    TIE_THROW("query::exec cannot call fetch() -- incorrect query state");
}

void query::input(std::span<const atom> values) {
    exe->input(values);
    st = _fetching;
}

std::vector<atom>& query::output() { return exe->output(); }

void query::reset(bool keepBase, bool keepScheme) {
    if (exe) {
        std::unique_ptr<tie_engine::executor> old = std::move(exe);
        exe = std::make_unique<tie_engine::execNull>();
        old->close();
    } else {
        exe = std::make_unique<tie_engine::execNull>();
    }
    if (!keepBase)
        db = nullptr;
    if (!keepScheme) {
        sch = scheme();
        hasScheme = false;
        params.clear();
        plan->clear();
    }
    updateState();
}

}  // namespace tie

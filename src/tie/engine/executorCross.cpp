/*
 * Runs reads over several relations, and the cross insert. crossLoop keeps one planLevel per
 * relation and steps them like an odometer: the last level moves fastest, and a level that runs
 * out makes the one before it step and every level after it reopen. execReadCross and
 * ExecReadMajorDetail only guard exec() and forward to the loop. execInsertCross forwards its
 * inputs to an embedded execInsertSingle. execReadUnion opens one member at a time and rewrites
 * the two uvcs atoms before creating that member's cursor.
 */
#include "tie/engine/executorCross.h"

#include "tie/tieError.h"

namespace tie_engine {

// --- conjunction.

bool conjunction::eval() {
    // Evaluation stops at the first false conjunct, and an empty conjunction is true.
    for (tie::predicate* p : parts) {
        if (!p->eval())
            return false;
    }
    return true;
}

std::u16string conjunction::print() const {
    std::u16string text = u"(";
    // Two parts print as "(a and b)", and no parts print as "()".
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? u" and " : u"") + parts[i]->print();
    return text + u")";
}

std::unique_ptr<tie::node> conjunction::clone() const {
    TIE_THROW("conjunction::copy the conjuncts of a plan are not copied");
}

// --- crossLoop.

crossLoop::crossLoop(std::vector<planLevel> planned, std::vector<outputSlot> outputs)
    : levels(std::move(planned)), slots(std::move(outputs)), row(slots.size()) {}

crossLoop::~crossLoop() {
    try {
        close();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
}

// Positions level k (anew, or on its next row) and every level after it on
// their first matching rows; false when level k has no further row.
bool crossLoop::advance(size_t k, bool fresh) {
    planLevel& level = levels[k];
    // The loop repeats until a row of level k has matching rows below it. With levels A(a1, a2)
    // and B empty only for a1, advance(0, true) finds a1, B fails, and the loop moves on to a2,
    // where B's reopened cursor succeeds.
    for (;;) {
        bool found = false;
        if (fresh) {
            // A reopened level first releases its earlier cursor but keeps its description, which
            // is reused.
            if (level.cur != nullptr)
                level.rel->releaseCursor(level.cur);
            level.cur = level.rel->createCursor(level.info);
            found = level.cur->firstRecord(nullptr);
            fresh = false;
        } else {
            found = level.cur->nextRecord();
        }
        if (!found)
            return false;
        // Each deeper level reopens through recursion, so the depth equals the number of levels.
        if (k + 1 == levels.size() || advance(k + 1, true))
            return true;
    }
}

// With no levels there are no rows.
bool crossLoop::first() { return !levels.empty() && advance(0, true); }

bool crossLoop::next() {
    // Levels are tried from the last one backwards: the deepest level that still has rows steps,
    // and advance reopens every level after it. Levels never opened are skipped, so next before
    // first returns false.
    for (size_t k = levels.size(); k-- > 0;) {
        if (levels[k].cur != nullptr && advance(k, false))
            return true;
    }
    return false;
}

std::vector<tie::atom>& crossLoop::output() {
    // Every level fetches its current row before the slots copy from them.
    for (planLevel& level : levels) {
        if (level.cur == nullptr || !level.cur->hasRecord())
            TIE_THROW("execReadCross::output there is no current row");
        level.cur->fetchRow();
    }
    for (size_t i = 0; i < slots.size(); ++i)
        row[i] = levels[slots[i].level].cur->outputs()[slots[i].position];
    return row;
}

void crossLoop::close() {
    for (planLevel& level : levels) {
        // Each pointer is nulled before its release, so repeated close calls are harmless.
        if (level.cur != nullptr) {
            cursor* c = level.cur;
            level.cur = nullptr;
            level.rel->releaseCursor(c);
        }
        if (level.info != nullptr) {
            curInfo* d = level.info;
            level.info = nullptr;
            level.rel->releaseCursorInfo(d);
        }
    }
}

// --- Executors.

bool execReadCross::exec() {
    if (executed)
        TIE_THROW("execReadCross::exec cannot call exec twice");
    executed = true;
    return loop.first();
}

void execReadCross::input(std::span<const tie::atom>) {
    TIE_THROW("execReadCross::input cannot call input in non-modifying query");
}

void execReadCross::inputArray(std::span<const tie::atom>) {
    TIE_THROW("execReadCross::inputArray cannot call input in cross operations");
}

bool ExecReadMajorDetail::exec() {
    if (executed)
        TIE_THROW("ExecReadMajorDetail::exec cannot call exec twice");
    executed = true;
    return loop.first();
}

void ExecReadMajorDetail::input(std::span<const tie::atom>) {
    TIE_THROW("ExecReadMajorDetail::input cannot call input in non-modifying query");
}

void ExecReadMajorDetail::inputArray(std::span<const tie::atom>) {
    TIE_THROW("ExecReadMajorDetail::inputArray cannot call input in cross operations");
}

bool execInsertCross::exec() {
    if (executed)
        TIE_THROW("execInsertCross::exec cannot call exec twice");
    executed = true;
    // The outer guard throws first; the inner insert's exec opens the cursor and always returns
    // true.
    return insert.exec();
}

bool execInsertCross::next() {
    TIE_THROW("execInsertCross::next  cannot call next when no output is defined by the schema");
}

std::vector<tie::atom>& execInsertCross::output() {
    TIE_THROW("execInsertCross::output  cannot call output() when no output is defined by the schema");
}

// --- Union.

execReadUnion::execReadUnion(std::vector<member> all, std::unique_ptr<tie::atom[]> uvcs)
    : members(std::move(all)), uvcsValues(std::move(uvcs)) {}

execReadUnion::~execReadUnion() {
    try {
        close();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
}

// Opens the members from `index` on until one has a matching row.
bool execReadUnion::openFrom(size_t index) {
    // current is left on the member whose cursor is open, or at members.size() when every
    // remaining member is empty.
    for (current = index; current < members.size(); ++current) {
        member& m = members[current];
        // The uvcs atoms are set before the cursor is created, so the member's predicate sees its
        // own name and id.
        uvcsValues[0] = tie::atom(m.rel->name());
        uvcsValues[1] = tie::atom(int64_t(m.id), tie::_uint);
        cur = m.rel->createCursor(m.info);
        if (cur->firstRecord(nullptr))
            return true;
        // An empty member's cursor is released at once, while its description stays until close().
        m.rel->releaseCursor(cur);
        cur = nullptr;
    }
    return false;
}

bool execReadUnion::exec() {
    if (executed)
        TIE_THROW("execReadUnion::exec cannot call exec twice");
    executed = true;
    return openFrom(0);
}

bool execReadUnion::next() {
    if (cur == nullptr)
        return false;
    if (cur->nextRecord())
        return true;
    // When a member runs out, its cursor goes back and the search continues with the next member.
    members[current].rel->releaseCursor(cur);
    cur = nullptr;
    return openFrom(current + 1);
}

void execReadUnion::input(std::span<const tie::atom>) {
    TIE_THROW("execReadUnion::input cannot call input in non-modifying query");
}

void execReadUnion::inputArray(std::span<const tie::atom>) {
    TIE_THROW("execReadUnion::inputArray  cannot call when no output is defined");
}

std::vector<tie::atom>& execReadUnion::output() {
    if (cur == nullptr || !cur->hasRecord())
        TIE_THROW("execReadUnion::output there is no current row");
    cur->fetchRow();
    return cur->outputs();
}

void execReadUnion::close() {
    if (cur != nullptr) {
        cursor* c = cur;
        cur = nullptr;
        // current still indexes the member that owns cur.
        members[current].rel->releaseCursor(c);
    }
    for (member& m : members) {
        if (m.info != nullptr) {
            curInfo* d = m.info;
            m.info = nullptr;
            m.rel->releaseCursorInfo(d);
        }
    }
}

}  // namespace tie_engine

/*
 * Implements the single-relation executors. Each is driven once through exec(), then
 * next()/output() for reads or input()/inputArray() for inserts, then close(). execNull throws on
 * every call except close. execSingle holds the relation, the cursor description handed to it and
 * the cursor that exec() opens, and returns both to the relation when closed, the cursor before
 * its description.
 */
#include "tie/engine/executor.h"

#include "tie/tieError.h"

namespace tie_engine {

bool execNull::exec() { TIE_THROW("execNull::exec cannot call exec before query initialisation"); }
bool execNull::next() { TIE_THROW("execNull::next cannot call fetch before query initialisation"); }
void execNull::input(std::span<const tie::atom>) {
    TIE_THROW("execNull::input cannot call input before query initialisation");
}
void execNull::inputArray(std::span<const tie::atom>) {
    TIE_THROW("execNull::inputArray cannot call inputArray before query initialisation");
}
std::vector<tie::atom>& execNull::output() {
    TIE_THROW("execNull::output cannot call output before query initialisation");
}

execSingle::~execSingle() {
    // A destructor must not throw, so a failing release is logged instead.
    try {
        execSingle::close();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
}

void execSingle::close() {
    // Each pointer is nulled before its release, so a second close, or the destructor after close,
    // releases nothing twice, even if the first release threw.
    if (cur != nullptr) {
        cursor* c = cur;
        cur = nullptr;
        rel->releaseCursor(c);
    }
    if (description != nullptr) {
        curInfo* d = description;
        description = nullptr;
        rel->releaseCursorInfo(d);
    }
}

// --- Reading.

bool execReadSingle::exec() {
    if (executed)
        TIE_THROW("execReadSingle::exec cannot call exec twice");
    // executed is set before the cursor is created, so an exec whose createCursor throws cannot be
    // retried.
    executed = true;
    cur = rel->createCursor(description);
    // The result tells whether a first row exists.
    return cur->firstRecord(nullptr);
}

// Calling next before exec, or after close, returns false instead of throwing.
bool execReadSingle::next() { return cur != nullptr && cur->nextRecord(); }

void execReadSingle::input(std::span<const tie::atom>) {
    TIE_THROW("execReadSingle::input cannot call input in non-modifying query");
}

void execReadSingle::inputArray(std::span<const tie::atom>) {
    TIE_THROW("execReadSingle::inputArray cannot call input in non-modifying query");
}

std::vector<tie::atom>& execReadSingle::output() {
    if (cur == nullptr || !cur->hasRecord())
        TIE_THROW("execReadSingle::output there is no current row");
    // The row is fetched only when asked for, and the returned reference points into the cursor.
    cur->fetchRow();
    return cur->outputs();
}

// --- Inserting.

bool execInsertSingle::exec() {
    if (executed)
        TIE_THROW("execInsertSingle::exec cannot call exec twice");
    executed = true;
    cur = rel->createCursor(description);
    // This always succeeds once the cursor exists; rows arrive only through input.
    return true;
}

bool execInsertSingle::next() {
    TIE_THROW("execInsertSingle::next  cannot call next when no output is defined by the schema");
}

std::vector<tie::atom>& execInsertSingle::output() {
    TIE_THROW("execInsertSingle::output  cannot call output() when no output is defined by the schema");
}

void execInsertSingle::input(std::span<const tie::atom> values) {
    if (cur == nullptr)
        TIE_THROW("execInsertSingle::input cannot call input before exec");
    std::vector<tie::atom>& inputs = cur->inputs();
    // Each call must supply exactly one value per cursor input.
    if (values.size() != inputs.size())
        TIE_THROW("execInsertSingle::input %u values given for %u inputs", unsigned(values.size()),
                  unsigned(inputs.size()));
    cur->appendRow(values);
}

void execInsertSingle::inputArray(std::span<const tie::atom> values) {
    if (cur == nullptr)
        TIE_THROW("execInsertSingle::input cannot call input before exec");
    const size_t width = cur->inputs().size();
    // Width zero always throws. Otherwise 6 values with 3 inputs give two rows, while 7 values
    // throw before any row is appended.
    if (width == 0 || values.size() % width != 0)
        TIE_THROW("execInsertSingle::inputArray %u values are no whole number of rows of %u inputs",
                  unsigned(values.size()), unsigned(width));
    for (size_t row = 0; row < values.size(); row += width)
        input(values.subspan(row, width));
}

void execInsertSingle::close() {
    // The cursor's own close runs before the base class releases it.
    if (cur != nullptr)
        cur->close();
    execSingle::close();
}

}  // namespace tie_engine

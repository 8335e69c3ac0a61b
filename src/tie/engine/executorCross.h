#pragma once
// Executors of reads over several relations.
//
// execReadCross and ExecReadMajorDetail walk the relations as nested loops
// in the order of the scheme: one reading cursor per relation, reopened for
// every row of the relations before it. The predicate is split into its
// top-level conjuncts and each conjunct is evaluated by the cursor of the
// last relation it names, so a detail relation is read only with the rows of
// its major relation that passed their own conditions.
//
// execReadUnion reads the relations of the scheme one after another (a
// union of relations with the same attributes). In its predicate "#union"
// and every member name stand for the member being read, and "#uvcs.name" /
// "#uvcs.id" are that member's relation name and position (from 0).
//
// execInsertCross inserts the input rows into the one relation that the
// inputs name; the other relations of the scheme only have to exist.
#include <memory>
#include <string>
#include <vector>

#include "tie/atom.h"
#include "tie/engine/executor.h"
#include "tie/node.h"

namespace tie_engine {

// The conjuncts a cursor evaluates: non-owning, evaluated left to right. It
// answers as an and (so that its members may choose indexes).
class conjunction : public tie::predicate {
public:
    explicit conjunction(std::vector<tie::predicate*> conjuncts) : parts(std::move(conjuncts)) {}
    int type() const override { return 5; }
    size_t childCount() const override { return parts.size(); }
    node* child(size_t i) const override { return parts[i]; }
    bool eval() override;
    std::u16string print() const override;
    std::unique_ptr<node> clone() const override;
    bool empty() const { return parts.empty(); }

private:
    std::vector<tie::predicate*> parts;
};

// One relation of a multi-relation plan with the cursor description it was
// planned with.
struct planLevel {
    relation* rel = nullptr;
    curInfo* info = nullptr;
    cursor* cur = nullptr;
    std::unique_ptr<conjunction> condition;  // evaluated by this level's cursor
};

// An output of the row: the level it comes from and its place among that
// level's outputs.
struct outputSlot {
    size_t level;
    size_t position;
};

class crossLoop {
public:
    crossLoop(std::vector<planLevel> levels, std::vector<outputSlot> outputs);
    ~crossLoop();
    bool first();
    bool next();
    std::vector<tie::atom>& output();
    void close();

private:
    bool advance(size_t k, bool fresh);

    std::vector<planLevel> levels;
    std::vector<outputSlot> slots;
    std::vector<tie::atom> row;
};

class execReadCross : public executor {
public:
    execReadCross(std::vector<planLevel> levels, std::vector<outputSlot> outputs)
        : loop(std::move(levels), std::move(outputs)) {}
    bool exec() override;
    bool next() override { return loop.next(); }
    void input(std::span<const tie::atom> values) override;
    void inputArray(std::span<const tie::atom> values) override;
    std::vector<tie::atom>& output() override { return loop.output(); }
    void close() override { loop.close(); }

protected:
    crossLoop loop;
    bool executed = false;
};

class ExecReadMajorDetail : public executor {
public:
    ExecReadMajorDetail(std::vector<planLevel> levels, std::vector<outputSlot> outputs)
        : loop(std::move(levels), std::move(outputs)) {}
    bool exec() override;
    bool next() override { return loop.next(); }
    void input(std::span<const tie::atom> values) override;
    void inputArray(std::span<const tie::atom> values) override;
    std::vector<tie::atom>& output() override { return loop.output(); }
    void close() override { loop.close(); }

private:
    crossLoop loop;
    bool executed = false;
};

// Inserts into the inputs' relation through an inserting cursor.
class execInsertCross : public execReadCross {
public:
    execInsertCross(relation* target, curInfo* info)
        : execReadCross({}, {}), insert(target, info) {}
    bool exec() override;
    void input(std::span<const tie::atom> values) override { insert.input(values); }
    void inputArray(std::span<const tie::atom> values) override { insert.inputArray(values); }
    bool next() override;
    std::vector<tie::atom>& output() override;
    void close() override { insert.close(); }

private:
    execInsertSingle insert;
};

class execReadUnion : public executor {
public:
    struct member {
        relation* rel;
        curInfo* info;
        uint32_t id;  // position among the scheme's relations
    };
    // uvcs: the atoms "#uvcs.name" and "#uvcs.id" are bound to (owned by the plan).
    execReadUnion(std::vector<member> members, std::unique_ptr<tie::atom[]> uvcs);
    ~execReadUnion() override;
    bool exec() override;
    bool next() override;
    void input(std::span<const tie::atom> values) override;
    void inputArray(std::span<const tie::atom> values) override;
    std::vector<tie::atom>& output() override;
    void close() override;

private:
    bool openFrom(size_t index);

    std::vector<member> members;
    std::unique_ptr<tie::atom[]> uvcsValues;
    size_t current = 0;
    cursor* cur = nullptr;
    bool executed = false;
};

}  // namespace tie_engine

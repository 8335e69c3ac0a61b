#pragma once
// Executors run one planned query: execNull stands in before a plan exists,
// execReadSingle reads one relation, execInsertSingle inserts into one.
#include <memory>
#include <span>
#include <vector>

#include "tie/atom.h"
#include "tie/engine/relation.h"

namespace tie {
class predicate;
class query;
}  // namespace tie

namespace tie_engine {

class executor {
public:
    virtual ~executor() = default;
    // True when a first row is available or the operation succeeded.
    virtual bool exec() = 0;
    virtual bool next() = 0;
    virtual void input(std::span<const tie::atom> values) = 0;
    // Consecutive groups of as many values as there are inputs.
    virtual void inputArray(std::span<const tie::atom> values) = 0;
    virtual std::vector<tie::atom>& output() = 0;
    virtual void close() = 0;

    void setQuery(tie::query* q) { owner = q; }

protected:
    tie::query* owner = nullptr;
};

class execNull : public executor {
public:
    bool exec() override;
    bool next() override;
    void input(std::span<const tie::atom> values) override;
    void inputArray(std::span<const tie::atom> values) override;
    std::vector<tie::atom>& output() override;
    void close() override {}
};

// Owns the cursor description it was planned with and releases it (and its
// cursor) when closed.
class execSingle : public executor {
public:
    execSingle(relation* target, curInfo* info) : rel(target), description(info) {}
    ~execSingle() override;
    void close() override;

protected:
    relation* rel;
    curInfo* description;
    cursor* cur = nullptr;
    bool executed = false;
};

class execReadSingle : public execSingle {
public:
    using execSingle::execSingle;
    bool exec() override;
    bool next() override;
    void input(std::span<const tie::atom> values) override;
    void inputArray(std::span<const tie::atom> values) override;
    std::vector<tie::atom>& output() override;
};

class execInsertSingle : public execSingle {
public:
    using execSingle::execSingle;
    bool exec() override;
    bool next() override;
    void input(std::span<const tie::atom> values) override;
    void inputArray(std::span<const tie::atom> values) override;
    std::vector<tie::atom>& output() override;
    void close() override;
};

}  // namespace tie_engine

#pragma once
// Indexes of a relation file and the positions they hand to reading cursors.
//
// An index answers a lookup with candidate record numbers in ascending order
// (a position); the cursor re-checks every candidate against the whole
// predicate, so an index may hand out more records than match but never
// fewer. Kinds: indexThnTtr (hash over integer attributes, ".thn"),
// IndexFlexible (prefix trie over one text attribute, ".thf") and IndexUniq
// (the implicit index of the row-number attribute, no file).
//
// A cursor offers the conditions of its predicate that an index may serve:
// only the direct members of the predicate's top-level AND, each comparing
// one attribute of the relation with a constant or a parameter.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tie/atom.h"

namespace tie_engine {

class positionTtr {
public:
    virtual ~positionTtr() = default;
    // Moves to the next candidate.
    virtual void advance() = 0;
    // The current candidate record number, or -1 when exhausted.
    virtual int64_t current() const = 0;
};

// Candidates held in a list, handed out in ascending order.
class positionList : public positionTtr {
public:
    positionList() = default;
    // The numbers must be ascending.
    explicit positionList(std::vector<uint32_t> ascending) : records(std::move(ascending)) {}
    void advance() override {
        if (next < records.size())
            ++next;
    }
    int64_t current() const override { return next < records.size() ? int64_t(records[next]) : -1; }

protected:
    std::vector<uint32_t> records;
    size_t next = 0;
};

// What a predicate member asks about one attribute.
enum class conditionKind {
    equal,       // attribute == value (integer or text)
    beginsWith,  // the text begins with the value (like, collated or not)
    wordBegins,  // a word of the collated text begins with the value
    contains,    // the text holds the value (middle-like, collated or not)
};

struct indexCondition {
    size_t column = 0;             // attribute position in the relation
    conditionKind kind = conditionKind::equal;
    int code = 0;                  // the comparison's node type code
    const tie::atom* value = nullptr;  // the constant or bound parameter
    // A pattern that the predicate has already collated (collation nodes);
    // null when the index collates value itself.
    const std::string* collated = nullptr;
};

class indexTtr {
public:
    virtual ~indexTtr() = default;
    // The conditions (one per key attribute, in key order) that this index
    // answers, picked from those offered; false when it cannot serve them.
    virtual bool usable(const std::vector<indexCondition>& offered,
                        std::vector<const indexCondition*>& chosen) const = 0;
    // Candidates for the chosen conditions; null when the index gives no
    // position (the cursor then scans).
    virtual std::unique_ptr<positionTtr> position(const std::vector<const indexCondition*>& chosen) = 0;
    // The number of key attributes (the strength of the index).
    virtual uint32_t keyCount() const = 0;
    // Keeps the index file open between lookups while open is true.
    virtual void share(bool open) = 0;
    virtual std::string info() const = 0;
    virtual bool isTemporary() const { return false; }
    // The index file; empty for an index without one.
    virtual std::u16string file() const { return {}; }
};

// The implicit index "_implicit_" + column of a uniq (row-number) column: an
// equality with a constant names the one candidate record.
class IndexUniq : public indexTtr {
public:
    IndexUniq(std::string indexName, std::string columnName, size_t column, uint32_t recordCount)
        : name(std::move(indexName)), columnName(std::move(columnName)), col(column), records(recordCount) {}
    bool usable(const std::vector<indexCondition>& offered,
                std::vector<const indexCondition*>& chosen) const override;
    std::unique_ptr<positionTtr> position(const std::vector<const indexCondition*>& chosen) override;
    uint32_t keyCount() const override { return 1; }
    void share(bool) override {}
    std::string info() const override;

private:
    std::string name;
    std::string columnName;
    size_t col;
    uint32_t records;
};

// Node type codes of the comparisons an index may serve.
inline constexpr int codeEqualInt = 13;
inline constexpr int codeEqualLongLong = 19;
inline constexpr int codeEqualString = 31;
inline constexpr int codeEqualWstring = 37;
inline constexpr int codeBeginLikeString = 43;
inline constexpr int codeBeginLikeWstring = 47;
inline constexpr int codeMiddleLikeString = 45;
inline constexpr int codeMiddleLikeWstring = 49;
inline constexpr int codeCollatedBeginString = 63;
inline constexpr int codeCollatedBeginWstring = 64;
inline constexpr int codeCollatedMiddleString = 65;
inline constexpr int codeCollatedMiddleWstring = 66;
inline constexpr int codeWordsBegin = 67;
inline constexpr int codeWordsBeginSafe = 68;

}  // namespace tie_engine

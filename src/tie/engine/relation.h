#pragma once
// A relation of the engine, the cursor descriptions it hands out and the
// cursors that move through it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tie/atom.h"
#include "tie/attrInfo.h"

namespace tie {
class predicate;
}

namespace tie_engine {

class driver;
class relation;

// What a cursor is asked for: the four flags, the attributes it delivers
// (outputs) or takes (inputs), by position in the heading, and the predicate
// it evaluates (owned by the query's scheme).
struct cursorRequest {
    bool read = false;
    bool update = false;
    bool insert = false;
    bool remove = false;
    std::vector<size_t> outputs;
    std::vector<size_t> inputs;
    tie::predicate* predicate = nullptr;
    std::string relationAlias;  // the name the predicate uses for the relation
    // Further names that stand for this relation in the predicates (a union
    // member answers to "#union" and to the other members' names).
    std::vector<std::string> otherNames;
    // References by the relation's own name count only when it has no alias
    // (the same relation may take part twice under two aliases).
    bool aliasOnly = false;
    // Predicates evaluated elsewhere (by the executor of a query over several
    // relations) whose references to this relation read this cursor's row.
    std::vector<tie::predicate*> bindOnly;
    // The attributes of other relations that the predicates name hold the
    // rows of relations read before this one, fixed while this cursor runs
    // (a detail relation read anew for every row of its major relations): an
    // equality with such an attribute may look the rows up through an index.
    bool earlierRowsFixed = false;
};

class curInfo {
public:
    static constexpr int readingTag = 945654;
    static constexpr int insertingTag = 945664;

    curInfo(relation* owner, cursorRequest request, int tag)
        : rel(owner), req(std::move(request)), classTag(tag) {}
    virtual ~curInfo() = default;
    relation* owner() const { return rel; }
    const cursorRequest& request() const { return req; }
    int tag() const { return classTag; }
    // Estimated cost of a cursor of this description (lower is better).
    virtual double cost() const { return 1.0; }

private:
    relation* rel;
    cursorRequest req;
    int classTag;
};

class cursor {
public:
    virtual ~cursor() = default;
    virtual relation* owner() const = 0;
    // Fills the output atoms from the current record.
    virtual void fetchRow() = 0;
    virtual void setRecord() = 0;
    virtual void deleteRecord() = 0;
    virtual void appendRecord() = 0;
    // Appends one record from these values (in the order of the inputs).
    virtual void appendRow(std::span<const tie::atom> values) {
        for (size_t i = 0; i < values.size() && i < inputValues.size(); ++i)
            inputValues[i] = values[i];
        appendRecord();
    }
    // Moves to the first record satisfying the predicate; false when none.
    virtual bool firstRecord(tie::predicate* extra) = 0;
    virtual bool hasRecord() const = 0;
    virtual bool nextRecord() = 0;
    virtual void close() = 0;
    virtual uint32_t recordNumber() const = 0;
    virtual bool isMultilingual() const { return false; }
    virtual bool eval() = 0;

    // Output atoms (reading) in the order of the request's outputs.
    std::vector<tie::atom>& outputs() { return outputValues; }
    // Input atoms (inserting) in the order of the request's inputs.
    std::vector<tie::atom>& inputs() { return inputValues; }

protected:
    std::vector<tie::atom> outputValues;
    std::vector<tie::atom> inputValues;
};

class relation {
public:
    virtual ~relation() = default;
    virtual driver* owner() const = 0;
    virtual const std::string& name() const = 0;
    virtual std::u16string userName() const { return u""; }
    virtual const std::vector<tie::attrInfo>& attributes() const = 0;
    // The first attribute of that name, or null.
    virtual const tie::attrInfo* findAttribute(const std::string& attrName) const;
    virtual cursor* createCursor(curInfo* info) = 0;
    virtual void releaseCursor(cursor* c) = 0;
    // Descriptions of the cursors that can serve the request (appended to
    // result); refusals throw.
    virtual void createCursorInfo(std::vector<curInfo*>& result, const cursorRequest& request) = 0;
    virtual void releaseCursorInfo(curInfo* info) = 0;
    virtual void createIndex(const std::string& indexName, const std::vector<std::string>& attributeNames,
                             const std::vector<std::string>& parameters) = 0;
    virtual void dropIndex(const std::string& indexName) = 0;
    virtual bool hasIndex(const std::string& indexName) const = 0;
    virtual void share(bool open) = 0;
    virtual std::string info() = 0;
    virtual uint32_t recordCount() const = 0;
};

}  // namespace tie_engine

#pragma once
// Predicate trees: boolean connectives, comparisons and value leaves
// (attribute references, parameters, constants). A tree is built by the
// caller, its parameters are bound by the planner and its attribute
// references by the cursor that evaluates it once per candidate record.
//
//   // NAME == _par, for a select with one parameter:
//   auto cond = tie::makeCompare(tie::cmpEqual, tie::_wstring,
//                                std::make_unique<tie::argNode>("import", "NAME"),
//                                std::make_unique<tie::argNode>("_par"));
//   cond->print();  // u"(import.NAME == _par)"
//
// Type codes: node 0, wildcard 1, predicate 2, not 3, bool 4, and 5, or 6,
// true 10, false 11, compare 12, comparisons 13 to 50, value 51, const 58,
// arg 59. A comparison with a null operand is false (also "!=").
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tie/atom.h"
#include "tie/collate.h"

namespace tie {

class base;
class argNode;
class predicate;
class valueNode;

class node {
public:
    virtual ~node() = default;
    virtual int type() const { return 0; }
    virtual size_t childCount() const { return 0; }
    virtual node* child(size_t) const { return nullptr; }
    // Takes ownership; throws "node::addChild cannot call virtual
    // node::addChild directly" where a node has no children.
    virtual void addChild(std::unique_ptr<node> child);
    // A deep copy of the subtree.
    virtual std::unique_ptr<node> clone() const = 0;
    virtual bool isConstant() const { return false; }
    virtual std::u16string name() const { return u"node"; }
    // Lets the nodes below learn what they need from the relations of the
    // base (collation nodes: the code page of a narrow attribute).
    virtual void bindRelation(base& db);
    virtual std::u16string print() const { return name(); }
    // Relation names of the attribute references below this node.
    virtual void collectRelations(std::set<std::string>& relations) const;
    // Every argNode below this node, left to right.
    virtual void collectArguments(std::vector<argNode*>& arguments);
};

class predicate : public node {
public:
    int type() const override { return 2; }
    std::u16string name() const override { return u"predicate"; }
    virtual bool eval();
};

// Connectives with any number of predicate children.
class boolNode : public predicate {
public:
    int type() const override { return 4; }
    std::u16string name() const override { return token(); }
    virtual std::u16string token() const { return u"bool"; }
    size_t childCount() const override { return children.size(); }
    node* child(size_t i) const override { return children[i].get(); }
    void addChild(std::unique_ptr<node> child) override;
    bool eval() override;
    std::u16string print() const override;

protected:
    void copyChildren(boolNode& target) const;
    std::vector<std::unique_ptr<predicate>> children;
};

class andNode : public boolNode {
public:
    andNode() = default;
    explicit andNode(std::unique_ptr<predicate> a);
    andNode(std::unique_ptr<predicate> a, std::unique_ptr<predicate> b);
    int type() const override { return 5; }
    std::u16string token() const override { return u"and"; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;
    // Replaces the children by copies of the source's; throws "andNode::copy
    // -- the source is not of the '_and' type" for any other node.
    void copy(const node& source);
};

class orNode : public boolNode {
public:
    orNode() = default;
    explicit orNode(std::unique_ptr<predicate> a);
    orNode(std::unique_ptr<predicate> a, std::unique_ptr<predicate> b);
    int type() const override { return 6; }
    std::u16string token() const override { return u"or"; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;
};

class notNode : public predicate {
public:
    notNode() = default;
    explicit notNode(std::unique_ptr<predicate> child);
    int type() const override { return 3; }
    std::u16string name() const override { return u"not"; }
    size_t childCount() const override { return inner ? 1 : 0; }
    node* child(size_t) const override { return inner.get(); }
    void addChild(std::unique_ptr<node> child) override;
    bool eval() override;
    std::u16string print() const override;
    std::unique_ptr<node> clone() const override;

private:
    std::unique_ptr<predicate> inner;
};

class trueNode : public predicate {
public:
    int type() const override { return 10; }
    std::u16string name() const override { return u"true"; }
    bool isConstant() const override { return true; }
    bool eval() override { return true; }
    std::unique_ptr<node> clone() const override { return std::make_unique<trueNode>(); }
};

class falseNode : public predicate {
public:
    int type() const override { return 11; }
    std::u16string name() const override { return u"false"; }
    bool isConstant() const override { return true; }
    bool eval() override { return false; }
    std::unique_ptr<node> clone() const override { return std::make_unique<falseNode>(); }
};

// Value leaves.
class valueNode : public node {
public:
    int type() const override { return 51; }
    std::u16string name() const override { return u"value"; }
    // Throws "valueNode::eval cannot evaluate this node directly".
    virtual const atom& value() const;
    std::unique_ptr<node> clone() const override { return std::make_unique<valueNode>(); }
};

class constNode : public valueNode {
public:
    explicit constNode(atom value) : constant(std::move(value)) {}
    int type() const override { return 58; }
    std::u16string name() const override { return constant.print(); }
    bool isConstant() const override { return true; }
    const atom& value() const override { return constant; }
    std::unique_ptr<node> clone() const override { return std::make_unique<constNode>(constant); }

private:
    atom constant;
};

// An attribute reference (relation, attribute) or a parameter (name only).
class argNode : public valueNode {
public:
    argNode() = default;
    argNode(std::string relationName, std::string attributeName)
        : relation(std::move(relationName)), attribute(std::move(attributeName)) {}
    explicit argNode(std::string parameterName) : attribute(std::move(parameterName)) {}

    int type() const override { return 59; }
    std::u16string name() const override;
    // Throws "argNode::eval cannot evaluate undefined reference '%ls'
    // (missing attribute from relation?)" while unbound.
    const atom& value() const override;
    std::unique_ptr<node> clone() const override;
    void collectRelations(std::set<std::string>& relations) const override;
    void collectArguments(std::vector<argNode*>& arguments) override;

    bool isParameter() const { return relation.empty(); }
    const std::string& relationName() const { return relation; }
    const std::string& attributeName() const { return attribute; }
    void bind(const atom* value) { bound = value; }
    const atom* boundValue() const { return bound; }

private:
    std::string relation;
    std::string attribute;
    const atom* bound = nullptr;
};

// Comparisons: at most two value children, printed "(left token right)".
class compareNode : public predicate {
public:
    compareNode() = default;
    compareNode(std::unique_ptr<valueNode> left, std::unique_ptr<valueNode> right);
    int type() const override { return 12; }
    std::u16string name() const override { return token(); }
    virtual std::u16string token() const { return u"cmp"; }
    size_t childCount() const override { return (left ? 1 : 0) + (right ? 1 : 0); }
    node* child(size_t i) const override { return i == 0 ? left.get() : right.get(); }
    // Throws "compareNode::addChild no more than 2 children" for a third.
    void addChild(std::unique_ptr<node> child) override;
    std::u16string print() const override;

protected:
    std::unique_ptr<valueNode> left;
    std::unique_ptr<valueNode> right;
};

using cmpFunction = bool (*)(const atom&, const atom&);

inline bool isTextType(int type) { return type == _string || type == _wstring || type == _wstringInd; }
// Throws "cmpNode::eval cannot compare a number with a text in %ls".
[[noreturn]] void refuseOperands(const compareNode& comparison, const atom& a, const atom& b);

// The token of a comparison code ("==", "!=", "<", ">", "<=", ">=", "like",
// "not_like", "middlike", "not_middlike").
const char16_t* cmpToken(int code);

template <cmpFunction F, int Code>
class cmpNode : public compareNode {
public:
    cmpNode() = default;
    cmpNode(std::unique_ptr<valueNode> l, std::unique_ptr<valueNode> r)
        : compareNode(std::move(l), std::move(r)) {}
    int type() const override { return Code; }
    std::u16string token() const override { return cmpToken(Code); }
    bool eval() override {
        const atom& a = left ? left->value() : missing();
        const atom& b = right ? right->value() : missing();
        if (a.isNull || b.isNull)
            return false;
        // Texts compare with texts (a narrow and a wide one after converting
        // one of them), numbers with numbers; nothing else.
        constexpr bool textual = Code >= 31;
        if (isTextType(a.type) != textual || isTextType(b.type) != textual)
            refuseOperands(*this, a, b);
        return F(a, b);
    }
    std::unique_ptr<node> clone() const override {
        auto copy = std::make_unique<cmpNode>();
        if (left)
            copy->left.reset(static_cast<valueNode*>(left->clone().release()));
        if (right)
            copy->right.reset(static_cast<valueNode*>(right->clone().release()));
        return copy;
    }

private:
    static const atom& missing() {
        static const atom none;
        return none;
    }
};

// Collating comparisons: the attribute's text, collated (tie/collate.h),
// against a pattern collated when the node is built. Children: the
// attribute reference and the pattern as a constant.
class CollationNode : public compareNode {
public:
    int type() const override { return 62; }
    std::u16string token() const override { return u"cmpColl"; }
    // Narrow nodes take the code page of their attribute's codec spec.
    void bindRelation(base& db) override;
    // The pattern as collated for this node's attribute.
    const std::string& collatedPattern() const { return pattern; }

protected:
    CollationNode(std::unique_ptr<argNode> attribute, atom pattern);
    // The attribute's text collated into `text`; false for a null value.
    bool collatedValue(bool stopAtMissing, bool& covered);
    void copyInto(CollationNode& target) const;

    std::string pattern;  // collated
    std::string text;     // the collated attribute value of the last evaluation
    const Collate::narrowArrays* arrays;
};

class BeginLikeStringNode : public CollationNode {
public:
    BeginLikeStringNode(std::unique_ptr<argNode> attribute, std::string patternText);
    int type() const override { return 63; }
    std::u16string token() const override { return u"beginlike"; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;
};

class BeginLikeWstringNode : public CollationNode {
public:
    BeginLikeWstringNode(std::unique_ptr<argNode> attribute, std::u16string patternText);
    int type() const override { return 64; }
    std::u16string token() const override { return u"like"; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;
};

class MiddleLikeStringNode : public CollationNode {
public:
    MiddleLikeStringNode(std::unique_ptr<argNode> attribute, std::string patternText);
    int type() const override { return 65; }
    std::u16string token() const override { return u"middlelike"; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;
};

class MiddleLikeWstringNode : public CollationNode {
public:
    MiddleLikeWstringNode(std::unique_ptr<argNode> attribute, std::u16string patternText);
    int type() const override { return 66; }
    std::u16string token() const override { return u"like"; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;
};

// A word of the collated text (words are separated by zero characters)
// begins with the pattern. Every character must be covered by the table;
// a text with an uncovered character never matches.
class WordsBeginWstringNode : public CollationNode {
public:
    WordsBeginWstringNode(std::unique_ptr<argNode> attribute, std::u16string patternText);
    int type() const override { return 67; }
    std::u16string token() const override { return u"word"; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;

protected:
    bool evalCollated(bool stopAtMissing);
};

// The same, collating only up to the first uncovered character.
class WordsBeginWstringNodeSafe : public WordsBeginWstringNode {
public:
    using WordsBeginWstringNode::WordsBeginWstringNode;
    int type() const override { return 68; }
    bool eval() override;
    std::unique_ptr<node> clone() const override;
};

enum cmpOp {
    cmpEqual = 0,
    cmpNotEqual = 1,
    cmpLesser = 2,
    cmpGreather = 3,
    cmpLesserEqual = 4,
    cmpGreatherEqual = 5,
    cmpBeginLike = 6,
    cmpBeginNotLike = 7,
    cmpMiddleLike = 8,
    cmpMiddleNotLike = 9,
};

// The comparison node for an operation over values of an attribute type
// (integers, 64-bit integers, doubles, narrow or wide texts). The like forms
// exist for texts only; throws "makeCompare no comparison for operation %d
// and type %d" otherwise.
std::unique_ptr<predicate> makeCompare(cmpOp op, int valueType, std::unique_ptr<valueNode> left,
                                       std::unique_ptr<valueNode> right);

}  // namespace tie

namespace tie_engine {

#define TIE_CMP_DECLARE(Name)                                  \
    bool fncmp##Name##Int(const tie::atom&, const tie::atom&);      \
    bool fncmp##Name##LongLong(const tie::atom&, const tie::atom&); \
    bool fncmp##Name##Double(const tie::atom&, const tie::atom&);   \
    bool fncmp##Name##String(const tie::atom&, const tie::atom&);   \
    bool fncmp##Name##Wstring(const tie::atom&, const tie::atom&);
TIE_CMP_DECLARE(Equal)
TIE_CMP_DECLARE(NotEqual)
TIE_CMP_DECLARE(Lesser)
TIE_CMP_DECLARE(Greather)
TIE_CMP_DECLARE(LesserEqual)
TIE_CMP_DECLARE(GreatherEqual)
#undef TIE_CMP_DECLARE

bool fncmpBeginLikeString(const tie::atom&, const tie::atom&);
bool fncmpBeginNotLikeString(const tie::atom&, const tie::atom&);
bool fncmpMiddleLikeString(const tie::atom&, const tie::atom&);
bool fncmpMiddleNotLikeString(const tie::atom&, const tie::atom&);
bool fncmpBeginLikeWstring(const tie::atom&, const tie::atom&);
bool fncmpBeginNotLikeWstring(const tie::atom&, const tie::atom&);
bool fncmpMiddleLikeWstring(const tie::atom&, const tie::atom&);
bool fncmpMiddleNotLikeWstring(const tie::atom&, const tie::atom&);

}  // namespace tie_engine

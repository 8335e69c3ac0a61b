#include "tie/node.h"

#include "tie/tieError.h"
#include "zarn/text.h"

namespace tie {

void node::addChild(std::unique_ptr<node>) {
    TIE_THROW("node::addChild cannot call virtual node::addChild directly");
}

void node::collectRelations(std::set<std::string>& relations) const {
    for (size_t i = 0; i < childCount(); ++i) {
        if (node* c = child(i))
            c->collectRelations(relations);
    }
}

void node::collectArguments(std::vector<argNode*>& arguments) {
    for (size_t i = 0; i < childCount(); ++i) {
        if (node* c = child(i))
            c->collectArguments(arguments);
    }
}

bool predicate::eval() { TIE_THROW("predicate::eval cannot evaluate directly predicate superclass"); }

namespace {

std::unique_ptr<predicate> asPredicate(std::unique_ptr<node> child, const char* method) {
    auto* p = dynamic_cast<predicate*>(child.get());
    if (p == nullptr)
        TIE_THROW("%s the child is not a predicate", method);
    child.release();
    return std::unique_ptr<predicate>(p);
}

}  // namespace

void boolNode::addChild(std::unique_ptr<node> child) {
    children.push_back(asPredicate(std::move(child), "boolNode::addChild"));
}

bool boolNode::eval() { TIE_THROW("boolNode::eval cannot evaluate directly boolNode superclass"); }

std::u16string boolNode::print() const {
    const std::u16string separator = token();
    std::u16string text = u"(";
    for (size_t i = 0; i < children.size(); ++i) {
        if (i != 0) {
            text.push_back(u' ');
            text.append(separator);
            text.push_back(u' ');
        }
        text.append(children[i]->print());
    }
    text.push_back(u')');
    return text;
}

void boolNode::copyChildren(boolNode& target) const {
    target.children.clear();
    for (const auto& c : children)
        target.children.push_back(asPredicate(c->clone(), "boolNode::copy"));
}

andNode::andNode(std::unique_ptr<predicate> a) { children.push_back(std::move(a)); }

andNode::andNode(std::unique_ptr<predicate> a, std::unique_ptr<predicate> b) {
    children.push_back(std::move(a));
    children.push_back(std::move(b));
}

bool andNode::eval() {
    if (children.empty())
        TIE_THROW("andNode::eval cannot evaluate with empty arguments");
    for (auto& c : children) {
        if (!c->eval())
            return false;
    }
    return true;
}

std::unique_ptr<node> andNode::clone() const {
    auto copy = std::make_unique<andNode>();
    copyChildren(*copy);
    return copy;
}

void andNode::copy(const node& source) {
    const auto* other = dynamic_cast<const andNode*>(&source);
    if (other == nullptr || source.type() != 5)
        TIE_THROW("andNode::copy -- the source is not of the '_and' type");
    other->copyChildren(*this);
}

orNode::orNode(std::unique_ptr<predicate> a) { children.push_back(std::move(a)); }

orNode::orNode(std::unique_ptr<predicate> a, std::unique_ptr<predicate> b) {
    children.push_back(std::move(a));
    children.push_back(std::move(b));
}

bool orNode::eval() {
    if (children.empty())
        TIE_THROW("orNode::eval cannot evaluate with empty arguments");
    for (auto& c : children) {
        if (c->eval())
            return true;
    }
    return false;
}

std::unique_ptr<node> orNode::clone() const {
    auto copy = std::make_unique<orNode>();
    copyChildren(*copy);
    return copy;
}

notNode::notNode(std::unique_ptr<predicate> child) : inner(std::move(child)) {}

void notNode::addChild(std::unique_ptr<node> child) {
    inner = asPredicate(std::move(child), "notNode::addChild");
}

bool notNode::eval() {
    if (!inner)
        TIE_THROW("notNode::eval cannot evaluate with empty arguments");
    return !inner->eval();
}

std::u16string notNode::print() const {
    if (!inner)
        return u"not()";
    return u"not( " + inner->print() + u" )";
}

std::unique_ptr<node> notNode::clone() const {
    auto copy = std::make_unique<notNode>();
    if (inner)
        copy->inner = asPredicate(inner->clone(), "notNode::copy");
    return copy;
}

const atom& valueNode::value() const { TIE_THROW("valueNode::eval cannot evaluate this node directly"); }

std::u16string argNode::name() const {
    if (relation.empty() && attribute.empty())
        return u"[arg]";
    if (relation.empty())
        return zarn::toWide(attribute);
    return zarn::toWide(relation) + u"." + zarn::toWide(attribute);
}

const atom& argNode::value() const {
    if (bound == nullptr)
        TIE_THROW("argNode::eval cannot evaluate undefined reference '%ls' (missing attribute from relation?)",
                  name().c_str());
    return *bound;
}

std::unique_ptr<node> argNode::clone() const {
    auto copy = std::make_unique<argNode>(relation, attribute);
    return copy;
}

void argNode::collectRelations(std::set<std::string>& relations) const {
    if (!relation.empty())
        relations.insert(relation);
}

void argNode::collectArguments(std::vector<argNode*>& arguments) { arguments.push_back(this); }

compareNode::compareNode(std::unique_ptr<valueNode> l, std::unique_ptr<valueNode> r)
    : left(std::move(l)), right(std::move(r)) {}

void compareNode::addChild(std::unique_ptr<node> child) {
    if (left && right)
        TIE_THROW("compareNode::addChild no more than 2 children");
    auto* v = dynamic_cast<valueNode*>(child.get());
    if (v == nullptr)
        TIE_THROW("compareNode::addChild the child is not a value");
    child.release();
    (left ? right : left).reset(v);
}

std::u16string compareNode::print() const {
    std::u16string l = left ? left->print() : u"";
    std::u16string r = right ? right->print() : u"";
    return u"(" + l + u" " + token() + u" " + r + u")";
}

const char16_t* cmpToken(int code) {
    if (code >= 13 && code <= 42) {
        static const char16_t* const tokens[] = {u"==", u"!=", u"<", u">", u"<=", u">="};
        return tokens[(code - 13) % 6];
    }
    switch (code) {
    case 43:
    case 47: return u"like";
    case 44:
    case 48: return u"not_like";
    case 45:
    case 49: return u"middlike";
    case 46:
    case 50: return u"not_middlike";
    default: return u"cmp";
    }
}

}  // namespace tie

namespace tie_engine {

using tie::atom;

namespace {

template <class Op>
bool byInt(const atom& a, const atom& b) {
    return Op()(a.number, b.number);
}
template <class Op>
bool byLongLong(const atom& a, const atom& b) {
    return Op()(a.number, b.number);
}
template <class Op>
bool byDouble(const atom& a, const atom& b) {
    return Op()(a.asDouble(), b.asDouble());
}
template <class Op>
bool byString(const atom& a, const atom& b) {
    return Op()(a.text, b.text);
}
template <class Op>
bool byWstring(const atom& a, const atom& b) {
    return Op()(a.wtext, b.wtext);
}

template <class S>
bool beginsWith(const S& text, const S& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
template <class S>
bool contains(const S& text, const S& part) {
    return part.empty() || text.find(part) != S::npos;
}

}  // namespace

#define TIE_CMP_DEFINE(Name, Op)                                                                \
    bool fncmp##Name##Int(const atom& a, const atom& b) { return byInt<Op>(a, b); }           \
    bool fncmp##Name##LongLong(const atom& a, const atom& b) { return byLongLong<Op>(a, b); } \
    bool fncmp##Name##Double(const atom& a, const atom& b) { return byDouble<Op>(a, b); }     \
    bool fncmp##Name##String(const atom& a, const atom& b) { return byString<Op>(a, b); }     \
    bool fncmp##Name##Wstring(const atom& a, const atom& b) { return byWstring<Op>(a, b); }
TIE_CMP_DEFINE(Equal, std::equal_to<>)
TIE_CMP_DEFINE(NotEqual, std::not_equal_to<>)
TIE_CMP_DEFINE(Lesser, std::less<>)
TIE_CMP_DEFINE(Greather, std::greater<>)
TIE_CMP_DEFINE(LesserEqual, std::less_equal<>)
TIE_CMP_DEFINE(GreatherEqual, std::greater_equal<>)
#undef TIE_CMP_DEFINE

bool fncmpBeginLikeString(const atom& a, const atom& b) { return beginsWith(a.text, b.text); }
bool fncmpBeginNotLikeString(const atom& a, const atom& b) { return !beginsWith(a.text, b.text); }
bool fncmpMiddleLikeString(const atom& a, const atom& b) { return contains(a.text, b.text); }
bool fncmpMiddleNotLikeString(const atom& a, const atom& b) { return !contains(a.text, b.text); }
bool fncmpBeginLikeWstring(const atom& a, const atom& b) { return beginsWith(a.wtext, b.wtext); }
bool fncmpBeginNotLikeWstring(const atom& a, const atom& b) { return !beginsWith(a.wtext, b.wtext); }
bool fncmpMiddleLikeWstring(const atom& a, const atom& b) { return contains(a.wtext, b.wtext); }
bool fncmpMiddleNotLikeWstring(const atom& a, const atom& b) { return !contains(a.wtext, b.wtext); }

}  // namespace tie_engine

namespace tie {

namespace {

using namespace tie_engine;
using maker = std::unique_ptr<predicate> (*)(std::unique_ptr<valueNode>, std::unique_ptr<valueNode>);

template <cmpFunction F, int Code>
std::unique_ptr<predicate> make(std::unique_ptr<valueNode> l, std::unique_ptr<valueNode> r) {
    return std::make_unique<cmpNode<F, Code>>(std::move(l), std::move(r));
}

// Rows: operation; columns: Int, LongLong, Double, String, Wstring.
#define TIE_CMP_ROW(Name, Code)                                                         \
    {make<fncmp##Name##Int, Code>, make<fncmp##Name##LongLong, Code + 6>,               \
     make<fncmp##Name##Double, Code + 12>, make<fncmp##Name##String, Code + 18>,        \
     make<fncmp##Name##Wstring, Code + 24>}
const maker makers[6][5] = {
    TIE_CMP_ROW(Equal, 13),       TIE_CMP_ROW(NotEqual, 14),    TIE_CMP_ROW(Lesser, 15),
    TIE_CMP_ROW(Greather, 16),    TIE_CMP_ROW(LesserEqual, 17), TIE_CMP_ROW(GreatherEqual, 18),
};
#undef TIE_CMP_ROW

const maker likeMakers[4][2] = {
    {make<fncmpBeginLikeString, 43>, make<fncmpBeginLikeWstring, 47>},
    {make<fncmpBeginNotLikeString, 44>, make<fncmpBeginNotLikeWstring, 48>},
    {make<fncmpMiddleLikeString, 45>, make<fncmpMiddleLikeWstring, 49>},
    {make<fncmpMiddleNotLikeString, 46>, make<fncmpMiddleNotLikeWstring, 50>},
};

int typeColumn(int type) {
    switch (type) {
    case _longlong:
    case _ulonglong: return 1;
    case _double: return 2;
    case _string: return 3;
    case _wstring:
    case _wstringInd: return 4;
    default: return isIntegerType(type) ? 0 : -1;
    }
}

}  // namespace

std::unique_ptr<predicate> makeCompare(cmpOp op, int valueType, std::unique_ptr<valueNode> left,
                                       std::unique_ptr<valueNode> right) {
    int column = typeColumn(valueType);
    if (column >= 0 && op >= cmpEqual && op <= cmpGreatherEqual)
        return makers[op][column](std::move(left), std::move(right));
    if (column >= 3 && op >= cmpBeginLike && op <= cmpMiddleNotLike)
        return likeMakers[op - cmpBeginLike][column - 3](std::move(left), std::move(right));
    TIE_THROW("makeCompare no comparison for operation %d and type %d", int(op), valueType);
}

}  // namespace tie

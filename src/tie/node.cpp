/*
 * Implements the predicate trees declared in tie/node.h and the comparison functions their nodes
 * call. Default traversals walk every non-null child through childCount and child, so each
 * subclass only overrides what its own children need. makeCompare picks a cmpNode from
 * function-pointer tables by operation and value type. Collation nodes collate their pattern once
 * when built and again in bindRelation for narrow patterns, so bindRelation must run before eval
 * for a narrow pattern to use its attribute's code page. Attribute references must be bound before
 * evaluation, or value throws.
 */
#include "tie/node.h"

#include "tie/base.h"
#include "tie/engine/relation.h"
#include "tie/tieError.h"
#include "zarn/text.h"

namespace tie {

// Nodes that have children override this, so reaching it means the node takes none; the child
// passed in is deleted on the throw.
void node::addChild(std::unique_ptr<node>) {
    TIE_THROW("node::addChild cannot call virtual node::addChild directly");
}

// Leaves report childCount 0 and end the recursion here; argNode overrides this to add its own
// relation name.
void node::collectRelations(std::set<std::string>& relations) const {
    for (size_t i = 0; i < childCount(); ++i) {
        if (node* c = child(i))
            c->collectRelations(relations);
    }
}

// The order of the recursion gives the left-to-right order of the collected arguments; each
// pointer stays valid only while the tree owns its argNode.
void node::collectArguments(std::vector<argNode*>& arguments) {
    for (size_t i = 0; i < childCount(); ++i) {
        if (node* c = child(i))
            c->collectArguments(arguments);
    }
}

// Only CollationNode reacts to the base; every other node just passes it down to its children.
void node::bindRelation(base& db) {
    for (size_t i = 0; i < childCount(); ++i) {
        if (node* c = child(i))
            c->bindRelation(db);
    }
}

bool predicate::eval() { TIE_THROW("predicate::eval cannot evaluate directly predicate superclass"); }

namespace {

// The type check comes before release, so when the child is not a predicate the unique_ptr still
// owns it and deletes it during the throw; ownership moves to the returned pointer only after the
// check passes.
std::unique_ptr<predicate> asPredicate(std::unique_ptr<node> child, const char* method) {
    auto* p = dynamic_cast<predicate*>(child.get());
    if (p == nullptr)
        TIE_THROW("%s the child is not a predicate", method);
    child.release();
    return std::unique_ptr<predicate>(p);
}

}  // namespace

// Children are appended, so their order is the order of the calls.
void boolNode::addChild(std::unique_ptr<node> child) {
    children.push_back(asPredicate(std::move(child), "boolNode::addChild"));
}

bool boolNode::eval() { TIE_THROW("boolNode::eval cannot evaluate directly boolNode superclass"); }

// Joins the children with the token padded by spaces, e.g. children a and b under andNode print
// "(a and b)"; with no children the result is "()".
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

// Clearing first makes this a replacement rather than an append; each child is deep-cloned, and
// the clone's node type is checked again by asPredicate.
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

// Stops at the first false child, so later children are not evaluated at all, and an unbound
// argument there never throws.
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

// Both the dynamic type and type() == 5 must hold; a subclass that reports another type code is
// refused.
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

// Stops at the first true child; an empty or with no children throws just like and.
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

// A not without a child has no result and throws rather than returning true.
bool notNode::eval() {
    if (!inner)
        TIE_THROW("notNode::eval cannot evaluate with empty arguments");
    return !inner->eval();
}

// An empty not prints "not()"; otherwise the inner text is padded by single spaces, e.g. "not(
// true )".
std::u16string notNode::print() const {
    if (!inner)
        return u"not()";
    return u"not( " + inner->print() + u" )";
}

// A not without a child clones to another empty not.
std::unique_ptr<node> notNode::clone() const {
    auto copy = std::make_unique<notNode>();
    if (inner)
        copy->inner = asPredicate(inner->clone(), "notNode::copy");
    return copy;
}

// Plain valueNode leaves carry no value; constNode and argNode override this.
const atom& valueNode::value() const { TIE_THROW("valueNode::eval cannot evaluate this node directly"); }

// Both names empty give "[arg]"; a parameter gives its name only; a reference ("import", "NAME")
// gives "import.NAME".
std::u16string argNode::name() const {
    if (relation.empty() && attribute.empty())
        return u"[arg]";
    if (relation.empty())
        return zarn::toWide(attribute);
    return zarn::toWide(relation) + u"." + zarn::toWide(attribute);
}

// The atom is not owned: the bound pointer must stay valid for as long as evaluations may run.
const atom& argNode::value() const {
    if (bound == nullptr)
        TIE_THROW("argNode::eval cannot evaluate undefined reference '%ls' (missing attribute from relation?)",
                  name().c_str());
    return *bound;
}

// The copy keeps both names but not the binding, so it must be bound again before it is evaluated.
std::unique_ptr<node> argNode::clone() const {
    auto copy = std::make_unique<argNode>(relation, attribute);
    return copy;
}

// Parameters have an empty relation and add nothing.
void argNode::collectRelations(std::set<std::string>& relations) const {
    if (!relation.empty())
        relations.insert(relation);
}

// Adds itself rather than recursing, because an argument has no children.
void argNode::collectArguments(std::vector<argNode*>& arguments) { arguments.push_back(this); }

compareNode::compareNode(std::unique_ptr<valueNode> l, std::unique_ptr<valueNode> r)
    : left(std::move(l)), right(std::move(r)) {}

// The first child goes to left and the second to right. Both checks throw before release, so a
// refused child is still owned and gets deleted.
void compareNode::addChild(std::unique_ptr<node> child) {
    if (left && right)
        TIE_THROW("compareNode::addChild no more than 2 children");
    auto* v = dynamic_cast<valueNode*>(child.get());
    if (v == nullptr)
        TIE_THROW("compareNode::addChild the child is not a value");
    child.release();
    (left ? right : left).reset(v);
}

// A missing operand prints as empty text, e.g. "( == x)".
std::u16string compareNode::print() const {
    std::u16string l = left ? left->print() : u"";
    std::u16string r = right ? right->print() : u"";
    return u"(" + l + u" " + token() + u" " + r + u")";
}

// Always throws; the message shows both operands and the whole comparison.
void refuseOperands(const compareNode& comparison, const atom& a, const atom& b) {
    TIE_THROW("cmpNode::eval cannot compare %ls with %ls in %ls", a.print().c_str(), b.print().c_str(),
              comparison.print().c_str());
}

// --- Collation nodes.

CollationNode::CollationNode(std::unique_ptr<argNode> attribute, atom patternValue)
    : compareNode(std::move(attribute), std::make_unique<constNode>(std::move(patternValue))),
      arrays(&Collate::arraysFor("")) {
    // At construction the narrow pattern is collated with the arrays of the empty codec spec, and
    // a wide pattern with a Collate instance.
    const atom& p = right->value();
    if (p.type == _string)
        Collate::collate(p.text, *arrays, pattern);
    else
        Collate().collate(p.wtext, pattern);
}

// Wide patterns need no code page and are left as they are. For a narrow pattern, the attribute's
// codec picks the arrays, falling back to the empty spec when the relation or the attribute is not
// found, and the pattern is collated again from the original text. The children are not visited.
void CollationNode::bindRelation(base& db) {
    const atom& p = right->value();
    if (p.type != _string)
        return;
    const auto* arg = dynamic_cast<const argNode*>(left.get());
    tie_engine::relation* rel = arg != nullptr ? db.findRelation(arg->relationName()) : nullptr;
    const attrInfo* attribute = rel != nullptr ? rel->findAttribute(arg->attributeName()) : nullptr;
    arrays = &Collate::arraysFor(attribute != nullptr ? attribute->codec : "");
    pattern.clear();
    Collate::collate(p.text, *arrays, pattern);
}

// covered starts true, so narrow values and null values report full coverage. A null returns
// false, so every collating comparison on null is false. text is cleared and refilled on each
// call, and numeric values throw.
bool CollationNode::collatedValue(bool stopAtMissing, bool& covered) {
    const atom& v = left->value();
    covered = true;
    if (v.isNull)
        return false;
    text.clear();
    if (v.type == _string)
        Collate::collate(v.text, *arrays, text);
    else if (v.type == _wstring || v.type == _wstringInd)
        covered = Collate().collate(v.wtext, text, stopAtMissing);
    else
        TIE_THROW("cmpNode::eval cannot compare %ls with a text in %ls", v.print().c_str(), print().c_str());
    return true;
}

// Copies the collated pattern and shares the arrays pointer, so a clone matches the same way
// without another bindRelation.
void CollationNode::copyInto(CollationNode& target) const {
    target.pattern = pattern;
    target.arrays = arrays;
}

namespace {

// An empty pattern begins every text.
bool collatedBegins(const std::string& text, const std::string& pattern) {
    return text.size() >= pattern.size() && text.compare(0, pattern.size(), pattern) == 0;
}

// An empty pattern is contained in every text, including an empty one.
bool collatedContains(const std::string& text, const std::string& pattern) {
    return pattern.empty() || text.find(pattern) != std::string::npos;
}

}  // namespace

// Each eval ignores coverage and passes false for stopAtMissing. clone first builds the node from
// an empty pattern, then restores the original pattern constant and, through copyInto, the
// collated pattern and arrays of the source.
#define TIE_COLLATION_NODE(Class, Text, Test)                                                  \
    Class::Class(std::unique_ptr<argNode> attribute, Text patternText)                         \
        : CollationNode(std::move(attribute), atom(std::move(patternText))) {}                 \
    bool Class::eval() {                                                                       \
        bool covered = true;                                                                   \
        return collatedValue(false, covered) && Test(text, pattern);                           \
    }                                                                                          \
    std::unique_ptr<node> Class::clone() const {                                               \
        auto copy = std::make_unique<Class>(                                                   \
            std::unique_ptr<argNode>(static_cast<argNode*>(left->clone().release())), Text()); \
        copy->right = std::make_unique<constNode>(right->value());                             \
        copyInto(*copy);                                                                       \
        return copy;                                                                           \
    }
// Narrow and wide variants share the same test; they differ only in the type of pattern text their
// constructors take.
TIE_COLLATION_NODE(BeginLikeStringNode, std::string, collatedBegins)
TIE_COLLATION_NODE(BeginLikeWstringNode, std::u16string, collatedBegins)
TIE_COLLATION_NODE(MiddleLikeStringNode, std::string, collatedContains)
TIE_COLLATION_NODE(MiddleLikeWstringNode, std::u16string, collatedContains)
#undef TIE_COLLATION_NODE

WordsBeginWstringNode::WordsBeginWstringNode(std::unique_ptr<argNode> attribute, std::u16string patternText)
    : CollationNode(std::move(attribute), atom(std::move(patternText))) {}

// Without stopAtMissing, a value with an uncovered character never matches. With stopAtMissing,
// the collated prefix up to that character is searched instead. A match must sit at the start or
// right after a zero byte: for text "ab\0cd", pattern "cd" is found at 3 after a zero and matches,
// while pattern "b" is found only at 1, after 'a', and fails.
bool WordsBeginWstringNode::evalCollated(bool stopAtMissing) {
    bool covered = true;
    if (!collatedValue(stopAtMissing, covered))
        return false;
    if (!covered && !stopAtMissing)
        return false;
    if (pattern.empty())
        return true;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
        if (at == 0 || text[at - 1] == 0)
            return true;
    }
    return false;
}

// The strict form: any uncovered character rejects the value.
bool WordsBeginWstringNode::eval() { return evalCollated(false); }

// Passes the wide pattern text to the constructor, then copyInto restores the collated pattern and
// arrays of the source.
std::unique_ptr<node> WordsBeginWstringNode::clone() const {
    auto copy = std::make_unique<WordsBeginWstringNode>(
        std::unique_ptr<argNode>(static_cast<argNode*>(left->clone().release())), right->value().wtext);
    copyInto(*copy);
    return copy;
}

// The lenient form: matching uses the covered prefix of the value.
bool WordsBeginWstringNodeSafe::eval() { return evalCollated(true); }

std::unique_ptr<node> WordsBeginWstringNodeSafe::clone() const {
    auto copy = std::make_unique<WordsBeginWstringNodeSafe>(
        std::unique_ptr<argNode>(static_cast<argNode*>(left->clone().release())), right->value().wtext);
    copyInto(*copy);
    return copy;
}

// Codes 13 to 42 form five blocks of six (integer, 64-bit integer, double, narrow, wide), so the
// operation is (code - 13) % 6; e.g. 27 gives 14 % 6 = 2, "<". Codes 43 to 46 are the narrow like
// forms and 47 to 50 the wide ones.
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

// Integers compare as integers, unless one of them is a double.
template <class Op>
bool byInt(const atom& a, const atom& b) {
    // A double on either side makes both sides compare as doubles; otherwise the number fields are
    // compared.
    if (a.type == tie::_double || b.type == tie::_double)
        return Op()(a.asDouble(), b.asDouble());
    return Op()(a.number, b.number);
}
template <class Op>
bool byLongLong(const atom& a, const atom& b) {
    return byInt<Op>(a, b);
}
template <class Op>
bool byDouble(const atom& a, const atom& b) {
    // Both sides are always converted to double, even when both are integers.
    return Op()(a.asDouble(), b.asDouble());
}

// A narrow and a wide text compare after converting the one that differs
// from the comparison's kind (UTF-8 for narrow texts).
std::string narrowOf(const atom& a) { return a.type == tie::_string ? a.text : zarn::toNarrow(a.wtext); }
// Narrow texts are passed as they are and wide ones converted; narrowOf does the reverse.
std::u16string wideOf(const atom& a) { return a.type == tie::_string ? zarn::toWide(a.text) : a.wtext; }

template <class F>
auto narrowPair(const atom& a, const atom& b, F f) {
    // Only a mixed pair pays for a conversion; two narrow texts compare in place.
    if (a.type == tie::_string && b.type == tie::_string)
        return f(a.text, b.text);
    return f(narrowOf(a), narrowOf(b));
}
template <class F>
auto widePair(const atom& a, const atom& b, F f) {
    // Two wide texts (either wide type) compare in place; otherwise both go through wideOf.
    if (a.type != tie::_string && b.type != tie::_string)
        return f(a.wtext, b.wtext);
    return f(wideOf(a), wideOf(b));
}

template <class Op>
bool byString(const atom& a, const atom& b) {
    return narrowPair(a, b, [](const std::string& x, const std::string& y) { return Op()(x, y); });
}
template <class Op>
bool byWstring(const atom& a, const atom& b) {
    return widePair(a, b, [](const std::u16string& x, const std::u16string& y) { return Op()(x, y); });
}

template <class S>
bool beginsWith(const S& text, const S& prefix) {
    // Used for the like forms; an empty prefix begins every text.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
template <class S>
bool contains(const S& text, const S& part) {
    // An empty part is contained in every text.
    return part.empty() || text.find(part) != S::npos;
}

// The lambdas give narrowPair and widePair a single callable object each; the function templates
// would first need explicit instantiation to be passed.
const auto beginsNarrow = [](const std::string& x, const std::string& y) { return beginsWith(x, y); };
const auto containsNarrow = [](const std::string& x, const std::string& y) { return contains(x, y); };
const auto beginsWide = [](const std::u16string& x, const std::u16string& y) { return beginsWith(x, y); };
const auto containsWide = [](const std::u16string& x, const std::u16string& y) { return contains(x, y); };

}  // namespace

// Each operation gets one function per type column, matching the columns of the makers table.
#define TIE_CMP_DEFINE(Name, Op)                                                                \
    bool fncmp##Name##Int(const atom& a, const atom& b) { return byInt<Op>(a, b); }           \
    bool fncmp##Name##LongLong(const atom& a, const atom& b) { return byLongLong<Op>(a, b); } \
    bool fncmp##Name##Double(const atom& a, const atom& b) { return byDouble<Op>(a, b); }     \
    bool fncmp##Name##String(const atom& a, const atom& b) { return byString<Op>(a, b); }     \
    bool fncmp##Name##Wstring(const atom& a, const atom& b) { return byWstring<Op>(a, b); }
// The Op types are transparent comparators, so each one works for numbers and texts alike.
TIE_CMP_DEFINE(Equal, std::equal_to<>)
TIE_CMP_DEFINE(NotEqual, std::not_equal_to<>)
TIE_CMP_DEFINE(Lesser, std::less<>)
TIE_CMP_DEFINE(Greather, std::greater<>)
TIE_CMP_DEFINE(LesserEqual, std::less_equal<>)
TIE_CMP_DEFINE(GreatherEqual, std::greater_equal<>)
#undef TIE_CMP_DEFINE

bool fncmpBeginLikeString(const atom& a, const atom& b) { return narrowPair(a, b, beginsNarrow); }
// A null operand never reaches these functions, because cmpNode::eval returns false first, so "not
// like" on null is false as well.
bool fncmpBeginNotLikeString(const atom& a, const atom& b) { return !narrowPair(a, b, beginsNarrow); }
bool fncmpMiddleLikeString(const atom& a, const atom& b) { return narrowPair(a, b, containsNarrow); }
bool fncmpMiddleNotLikeString(const atom& a, const atom& b) { return !narrowPair(a, b, containsNarrow); }
bool fncmpBeginLikeWstring(const atom& a, const atom& b) { return widePair(a, b, beginsWide); }
bool fncmpBeginNotLikeWstring(const atom& a, const atom& b) { return !widePair(a, b, beginsWide); }
bool fncmpMiddleLikeWstring(const atom& a, const atom& b) { return widePair(a, b, containsWide); }
bool fncmpMiddleNotLikeWstring(const atom& a, const atom& b) { return !widePair(a, b, containsWide); }

}  // namespace tie_engine

namespace tie {

namespace {

using namespace tie_engine;
using maker = std::unique_ptr<predicate> (*)(std::unique_ptr<valueNode>, std::unique_ptr<valueNode>);

// Bakes both the comparison function and its type code into the node type.
template <cmpFunction F, int Code>
std::unique_ptr<predicate> make(std::unique_ptr<valueNode> l, std::unique_ptr<valueNode> r) {
    return std::make_unique<cmpNode<F, Code>>(std::move(l), std::move(r));
}

// Rows: operation; columns: Int, LongLong, Double, String, Wstring.
#define TIE_CMP_ROW(Name, Code)                                                         \
    {make<fncmp##Name##Int, Code>, make<fncmp##Name##LongLong, Code + 6>,               \
     make<fncmp##Name##Double, Code + 12>, make<fncmp##Name##String, Code + 18>,        \
     make<fncmp##Name##Wstring, Code + 24>}
// Row = operation, column = type; the code is the row base plus 6 per column, e.g. cmpLesser on
// _double is row 2, column 2, code 15 + 12 = 27. Codes 31 and up are the text columns, which
// matches the text check in cmpNode::eval.
const maker makers[6][5] = {
    TIE_CMP_ROW(Equal, 13),       TIE_CMP_ROW(NotEqual, 14),    TIE_CMP_ROW(Lesser, 15),
    TIE_CMP_ROW(Greather, 16),    TIE_CMP_ROW(LesserEqual, 17), TIE_CMP_ROW(GreatherEqual, 18),
};
#undef TIE_CMP_ROW

// Row = op - cmpBeginLike; column 0 is narrow text (codes 43 to 46) and column 1 wide text (47 to
// 50).
const maker likeMakers[4][2] = {
    {make<fncmpBeginLikeString, 43>, make<fncmpBeginLikeWstring, 47>},
    {make<fncmpBeginNotLikeString, 44>, make<fncmpBeginNotLikeWstring, 48>},
    {make<fncmpMiddleLikeString, 45>, make<fncmpMiddleLikeWstring, 49>},
    {make<fncmpMiddleNotLikeString, 46>, make<fncmpMiddleNotLikeWstring, 50>},
};

// Integer types without a case of their own fall into column 0; any other non-text type gets -1,
// which makeCompare refuses.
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

// Ordering operations need a known column, and like operations need a text column (3 or 4). For
// example, cmpMiddleLike with _wstring picks likeMakers[2][1], code 49, while cmpBeginLike with
// _double (column 2) throws.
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

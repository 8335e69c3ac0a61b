// Atoms, attribute descriptions, predicates and schemes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tie/attrInfo.h"
#include "tie/node.h"
#include "tie/scheme.h"
#include "zarn/text.h"
#include "support/TestBytes.h"

using namespace tie;
using testing::HasSubstr;

using testing_support::errorOf;

namespace {

// Wraps a literal atom as a constant operand, and arg builds an operand that refers to attribute
// attr of relation rel; the tests hand both to makeCompare and the scheme constructors.
std::unique_ptr<valueNode> value(atom a) { return std::make_unique<constNode>(std::move(a)); }
std::unique_ptr<valueNode> arg(const std::string& rel, const std::string& attr) {
    return std::make_unique<argNode>(rel, attr);
}

}  // namespace

// Each atom's print() must match exactly. Nulls print as null, texts in single quotes, and _notype
// as notype. Doubles print with one decimal, so 2.25 gives 2.2 and -1.0 keeps its .0. _uint and
// _ushort print their full unsigned values.
TEST(Atom, PrintForms) {
    const std::pair<atom, std::u16string> cases[] = {
        {atom(), u"null"},
        {atom(-5, _int), u"-5"},
        {atom(5000000000ll, _longlong), u"5000000000"},
        {atom(-9000000000ll, _longlong), u"-9000000000"},
        {atom(3000000000ll, _uint), u"3000000000"},
        {atom(-3, _char), u"-3"},
        {atom(65535, _ushort), u"65535"},
        {atom::fromDouble(2.25), u"2.2"},
        {atom::fromDouble(-1.0), u"-1.0"},
        {atom("abc"), u"'abc'"},
        {atom(u"Zürich"), u"'Zürich'"},
        {atom(0, _notype), u"notype"},
    };
    for (const auto& [a, text] : cases)
        EXPECT_EQ(a.print(), text);
}

// setType nulls the value even when the type stays the same.
TEST(Atom, ANewTypeMakesItNull) {
    atom a(5, _int);
    a.setType(_int);
    EXPECT_TRUE(a.isNull);
    a.setInteger(7);
    // setType(0) also nulls the atom, but the type stays _int. Only a real type such as _wstring
    // replaces it.
    a.setType(0);
    EXPECT_TRUE(a.isNull);
    EXPECT_EQ(a.type, _int);
    a.setType(_wstring);
    EXPECT_EQ(a.type, _wstring);
    EXPECT_EQ(a.print(), u"null");
}

// length() applies only to _string and _wstring and throws for other types. A text attribute built
// without a length is variable.
TEST(AttrInfo, LengthOnlyForTexts) {
    EXPECT_EQ(attrInfo("N", _wstring, 8).length(), 8u);
    EXPECT_TRUE(attrInfo("N", _string).isVariable());
    EXPECT_FALSE(attrInfo("N", _string, 3).isVariable());
    EXPECT_THAT(errorOf([] { attrInfo("ID", _uint).length(); }),
                HasSubstr("attrInfo::length can be called only for _string or _wstring types"));
}

// Each row is evaluated as op(left, right) under the given type. A null operand makes every
// comparison false, cmpNotEqual included. _uint values compare unsigned, so 3000000000 is not less
// than 5. A _double comparison also takes an _int operand. The like operators test prefix or
// substring: an empty pattern always matches, and a pattern longer than the text never matches.
// Narrow strings compare bytes unsigned, so a lead byte above 0x7F sorts after 'z'.
TEST(Predicates, ComparisonsOfEveryTypeAndNulls) {
    struct comparison {
        cmpOp op;
        int type;
        atom left, right;
        bool result;
    };
    const comparison cases[] = {
        {cmpEqual, _int, atom(5, _int), atom(5, _int), true},
        {cmpLesser, _int, atom(-1, _int), atom(5, _int), true},
        {cmpLesser, _uint, atom(3000000000ll, _uint), atom(5, _uint), false},
        {cmpGreatherEqual, _ushort, atom(7, _ushort), atom(7, _ushort), true},
        {cmpNotEqual, _int, atom(5, _int), atom(), false},
        {cmpLesser, _int, atom(5, _int), atom(), false},
        {cmpGreather, _longlong, atom(5000000001ll, _longlong), atom(5000000000ll, _longlong), true},
        {cmpLesserEqual, _double, atom::fromDouble(1.5), atom::fromDouble(1.5), true},
        {cmpGreather, _double, atom::fromDouble(1.5), atom(1, _int), true},
        {cmpEqual, _string, atom("abc"), atom("abc"), true},
        {cmpLesser, _string, atom("ab"), atom("abc"), true},
        {cmpLesser, _string, atom("\xC3\xA9"), atom("z"), false},  // bytes compare unsigned
        {cmpEqual, _wstring, atom(u"Straße"), atom(u"Straße"), true},
        {cmpNotEqual, _wstring, atom(u"a"), atom(u"b"), true},
        {cmpGreather, _wstring, atom(u"\u00E9"), atom(u"z"), true},
        {cmpBeginLike, _wstring, atom(u"Hauptstraße"), atom(u"Haupt"), true},
        {cmpBeginLike, _wstring, atom(u"Hau"), atom(u"Haupt"), false},
        {cmpBeginLike, _string, atom("anything"), atom(""), true},
        {cmpBeginNotLike, _string, atom("abc"), atom("b"), true},
        {cmpMiddleLike, _wstring, atom(u"Hauptstraße"), atom(u"straß"), true},
        {cmpMiddleLike, _string, atom("x"), atom(""), true},
        {cmpMiddleNotLike, _wstring, atom(u"abc"), atom(u"bc"), false},
    };
    for (const comparison& c : cases) {
        // On a failure the printed node names the row.
        auto node = makeCompare(c.op, c.type, value(c.left), value(c.right));
        EXPECT_EQ(node->eval(), c.result) << zarn::toNarrow(node->print());
    }
}

// Checks print forms, eval on constant leaves, the errors raised by misuse, and binding arguments
// before evaluation.
TEST(Predicates, ConnectivesAndPrintForms) {
    // An argNode built from one name is a parameter. It prints bare, while a relation reference
    // prints as R.NAME.
    auto equal = makeCompare(cmpEqual, _wstring, arg("R", "NAME"), std::make_unique<argNode>("_par"));
    EXPECT_EQ(equal->print(), u"(R.NAME == _par)");
    EXPECT_EQ(equal->type(), 37);
    andNode both(std::make_unique<trueNode>(), std::make_unique<falseNode>());
    EXPECT_EQ(both.print(), u"(true and false)");
    EXPECT_FALSE(both.eval());
    orNode either(std::make_unique<falseNode>(), std::make_unique<trueNode>());
    EXPECT_TRUE(either.eval());
    notNode negation(std::make_unique<falseNode>());
    EXPECT_EQ(negation.print(), u"not( false )");
    EXPECT_TRUE(negation.eval());
    // Empty connectives and default nodes still print; only eval rejects them.
    EXPECT_EQ(notNode().print(), u"not()");
    EXPECT_EQ(constNode(atom(4, _int)).print(), u"4");
    EXPECT_EQ(argNode().print(), u"[arg]");

    EXPECT_THAT(errorOf([] { andNode().eval(); }), HasSubstr("andNode::eval cannot evaluate with empty arguments"));
    EXPECT_THAT(errorOf([] { orNode().eval(); }), HasSubstr("orNode::eval cannot evaluate with empty arguments"));
    EXPECT_THAT(errorOf([] { notNode().eval(); }), HasSubstr("notNode::eval cannot evaluate with empty arguments"));
    // An unbound argument cannot be evaluated, and the message quotes the reference.
    EXPECT_THAT(errorOf([&] { equal->eval(); }),
                HasSubstr("argNode::eval cannot evaluate undefined reference 'R.NAME' (missing attribute from relation?)"));
    // The comparison already holds its two operands, so a third is refused.
    EXPECT_THAT(errorOf([&] { equal->addChild(value(atom(1, _int))); }),
                HasSubstr("compareNode::addChild no more than 2 children"));
    EXPECT_THAT(errorOf([] { trueNode().addChild(std::make_unique<trueNode>()); }),
                HasSubstr("node::addChild cannot call virtual node::addChild directly"));
    // copy demands a source of the same node kind.
    EXPECT_THAT(errorOf([] { andNode().copy(orNode()); }),
                HasSubstr("andNode::copy -- the source is not of the '_and' type"));
    // makeCompare rejects cmpBeginLike on _int operands.
    EXPECT_THAT(errorOf([] { makeCompare(cmpBeginLike, _int, nullptr, nullptr); }), HasSubstr("makeCompare"));

    atom bound(u"x");
    // collectArguments gathers both argNodes of the comparison. Both are then bound to the same
    // atom, so the equality holds and eval no longer throws.
    std::vector<argNode*> args;
    equal->collectArguments(args);
    ASSERT_EQ(args.size(), 2u);
    args[0]->bind(&bound);
    args[1]->bind(&bound);
    EXPECT_TRUE(equal->eval());
    // clone gives an equal tree, as its print form shows.
    auto copy = equal->clone();
    EXPECT_EQ(copy->print(), equal->print());
}

// Builds schemes and checks valid(). A read may only project and predicate over its listed
// relations, though "#union" references pass. Its fifth argument may be joinPredicate but not 3,
// and it may not have inputs. An insert needs at least one input and no outputs. A modify's inputs
// may not span two relations.
TEST(Scheme, Validity) {
    auto pred = [] {
        return predItem(makeCompare(cmpEqual, _int, arg("A", "X"), std::make_unique<argNode>("_p")));
    };
    struct validity {
        scheme s;
        bool valid;
    };
    std::vector<validity> cases;
    cases.push_back({scheme(opRead, {relItem("A")}, {projItem("A", "X")}, pred()), true});
    cases.push_back({scheme(opRead, {relItem("B")}, {projItem("B", "X")}, pred()), false});  // predicate names A
    cases.push_back({scheme(opRead, {relItem("A")}, {projItem("B", "X")}, predItem()), false});
    cases.push_back({scheme(opRead, {relItem("A")}, {}, predItem(), 3), false});
    cases.push_back({scheme(opRead, {relItem("A")}, {}, predItem(), joinPredicate), true});
    cases.push_back({scheme(opInsert, {projItem("A", "X"), projItem("A", "Y")}, predItem()), true});
    cases.push_back({scheme(opInsert, std::vector<projItem>{}, predItem()), false});
    scheme withOutputs(opInsert, {projItem("A", "X")}, predItem());
    withOutputs.outputs.push_back(projItem("A", "X"));
    cases.push_back({withOutputs, false});
    scheme twoInputs(opModify, {projItem("A", "X")}, predItem());
    twoInputs.relations.push_back(relItem("B"));
    twoInputs.inputs.push_back(projItem("B", "Y"));
    cases.push_back({twoInputs, false});
    scheme readWithInputs(opRead, {relItem("A")}, {}, predItem());
    readWithInputs.inputs.push_back(projItem("A", "X"));
    cases.push_back({readWithInputs, false});
    scheme unionRef(opRead, {relItem("A")}, {}, predItem(makeCompare(cmpEqual, _int, arg("#union", "id"),
                                                                     value(atom(1, _int)))));
    cases.push_back({unionRef, true});
    // The index is streamed so a failure names its case.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].s.valid(), cases[i].valid) << i;

    scheme s(opRead, {relItem("A")}, {}, pred());
    // parameters() lists the predicate's parameter names, here only "_p".
    EXPECT_EQ(s.predicate.parameters(), std::vector<std::string>{"_p"});
    scheme copy = s;
    // Copying a scheme gives it a separate predicate tree that prints the same.
    EXPECT_NE(copy.predicate.tree(), s.predicate.tree());
    EXPECT_EQ(copy.predicate.tree()->print(), u"(A.X == _p)");
}

// Collation (against a reference built from Unicode decompositions, see
// fixtures/make_collation_reference.py), collated predicates on a random
// relation, print forms and the rewrite rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "support/CodebookFiles.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/rewrite.h"
#include "tie/tieError.h"
#include "tie/query.h"
#include "zarn/text.h"

using namespace tie;

namespace {

// U+0000 to U+017F -> letters ("" for none).
const std::map<char16_t, std::string>& reference() {
    // The table is built once, on the first call, from a fixture of two-token records: a hex code
    // and its letters, where "-" stands for no letters. Reading stops at the first record that
    // does not parse. A missing file therefore leaves the table empty, which the size check in the
    // first test catches. If a code appears twice, the later record wins.
    static const std::map<char16_t, std::string> table = [] {
        std::map<char16_t, std::string> t;
        std::ifstream in(TOBRIN_FIXTURES "/collation_reference.txt");
        std::string code, letters;
        while (in >> code >> letters)
            t[char16_t(std::stoul(code, nullptr, 16))] = letters == "-" ? "" : letters;
        return t;
    }();
    return table;
}

// The reference collation: uncovered characters give a zero, or end the text.
std::string refCollate(const std::u16string& text, bool stopAtMissing, bool& covered) {
    // Each character contributes its letters, and a character with no letters contributes one zero
    // byte. An uncovered character clears covered and then either ends the output (stopAtMissing)
    // or also contributes one zero byte. Example with Ω uncovered and text "aΩb": with
    // stopAtMissing false the result is letters(a), then a zero byte, then letters(b); with it
    // true the result is letters(a) alone.
    std::string out;
    covered = true;
    for (char16_t c : text) {
        auto found = reference().find(c);
        if (found == reference().end()) {
            covered = false;
            if (stopAtMissing)
                return out;
            out.push_back(0);
            continue;
        }
        // Mapping an empty entry to a zero byte makes letterless characters separate words exactly
        // as uncovered ones do in refWordBegins.
        out += found->second.empty() ? std::string(1, '\0') : found->second;
    }
    return out;
}

// True when pattern occurs at the start of text or right after a zero byte, and true for an empty
// pattern on any text. Example: text "AB" + zero + "CD" matches pattern "CD" (found at 3, byte 2
// is zero). Pattern "B" is found only at 1, after 'A', so it gives false.
bool refWordBegins(const std::string& text, const std::string& pattern) {
    if (pattern.empty())
        return true;
    // Searching again from at + 1 tries every occurrence, overlapping ones included, not only the
    // first.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        if (at == 0 || text[at - 1] == 0)
            return true;
    return false;
}

std::unique_ptr<argNode> arg(const char* relation, const char* attribute) {
    return std::make_unique<argNode>(relation, attribute);
}

}  // namespace

TEST(Collation, EveryLatinCharacterCollatesAsTheReferenceSays) {
    // The table must hold exactly 0x180 entries, one for each code the fixture is meant to cover.
    ASSERT_EQ(reference().size(), 0x180u);
    Collate c;
    for (const auto& [ch, letters] : reference()) {
        // Both outputs start nonzero, so a slot that letters() leaves unwritten shows up as a
        // stray byte in got.
        char first = 1, second = 1;
        ASSERT_TRUE(c.letters(ch, first, second));
        std::string got;
        // A zero slot means no letter. A character with one letter leaves second at zero, and one
        // with none yields an empty string, matching the table's "".
        if (first != 0)
            got.push_back(first);
        if (second != 0)
            got.push_back(second);
        EXPECT_EQ(got, letters) << std::hex << unsigned(ch);
    }
    char first = 0, second = 0;
    // Characters beyond the table's range must be reported as not collatable.
    EXPECT_FALSE(c.letters(u'\u6771', first, second));
    EXPECT_FALSE(c.letters(u'\u0410', first, second));
    // Narrow texts: the ISO-8859-2 arrays read 0xA3 as the L with stroke,
    // the default ones as a pound sign (no letter).
    std::string iso, latin;
    // The same bytes are collated through two array sets chosen by name, so only the byte read
    // differently can change the result.
    Collate::collate("\xA3\xF3" "dz", Collate::arraysFor("ISO-8859-2:77"), iso);
    Collate::collate("\xA3\xF3" "dz", Collate::arraysFor("names"), latin);
    EXPECT_EQ(iso, "LODZ");
    // The explicit length keeps the leading zero byte, which would otherwise end the literal.
    EXPECT_EQ(latin, std::string("\0ODZ", 4));
}

TEST(Collation, NodesPrintAndEvaluate) {
    atom value(u"Über die Brücke");
    auto node = std::make_unique<BeginLikeWstringNode>(arg("R", "NAME"), u"ue");
    std::vector<argNode*> args;
    // Collecting the argument nodes is how a test reaches the node's argument in order to bind a
    // value to it.
    node->collectArguments(args);
    args[0]->bind(&value);
    EXPECT_EQ(node->print(), u"(R.NAME like 'ue')");
    EXPECT_EQ(node->type(), 64);
    // The raw text starts with Ü, not "ue", so this passes only because matching compares collated
    // letters.
    EXPECT_TRUE(node->eval());
    // The clone gets its own arguments collected and bound below before it is evaluated on its
    // own.
    auto copy = node->clone();
    args.clear();
    copy->collectArguments(args);
    args[0]->bind(&value);
    EXPECT_TRUE(static_cast<predicate*>(copy.get())->eval());
    // Once the bound value is null, the like node evaluates to false.
    value.setNull();
    EXPECT_FALSE(node->eval());
}

TEST(Collation, CollatedSelectsAgreeWithTheReference) {
    const std::u16string folder = filedriver::tempFolder() + u"CollatedSelects/";
    filedriver::makeDirectories(folder);
    // A codebook covering every byte from 1 to 255 is written under the name the N column's codec
    // refers to.
    std::vector<std::u16string> bytes;
    for (int b = 1; b < 256; ++b)
        bytes.push_back(std::u16string(1, char16_t(b)));
    testsupport::writeCodebook(zarn::toNarrow(folder + u"ISO-8859-2.tcb"),
                               codebookBytes(testsupport::completeCode(bytes)));
    base db;
    tie_engine::driverTtr driver({{"", folder}}, false, false);
    db.registerDriver(&driver);
    // W and F are wide, N is narrow with the ISO-8859-2 codec, and L is narrow with no codec. Each
    // pair receives the same texts, so any difference in results comes from the column alone.
    db.createRelation("ttr", "c",
                      {attrInfo("ID", _uint).setUniq(), attrInfo("W", _wstring), attrInfo("F", _wstring, 16),
                       attrInfo("N", _string).setCodec("ISO-8859-2"), attrInfo("L", _string)},
                      nullptr);
    // Characters to draw from: Latin ones (covered), blanks, uncovered ones.
    const std::u16string pool = u"aeouAEOUäöüÄÖÜßåÅæøŁłŠšĳ éÈ-東Ωxyz";
    // A fixed seed makes every run insert and query the same data.
    std::mt19937 random(77);
    // Returns between 0 and most characters, both ends included, drawn from pool.
    auto randomText = [&](size_t most) {
        std::u16string t;
        for (size_t n = random() % (most + 1); n > 0; --n)
            t.push_back(pool[random() % pool.size()]);
        return t;
    };
    std::vector<std::u16string> wide;
    std::vector<std::string> narrow;
    {
        query insert(&db, scheme(opInsert, {projItem("c", "ID"), projItem("c", "W"), projItem("c", "F"),
                                            projItem("c", "N"), projItem("c", "L")}, predItem()));
        // The insert is executed once, and each input() below then adds one row.
        insert.exec();
        for (uint32_t i = 0; i < 300; ++i) {
            wide.push_back(randomText(15));
            std::string n;
            // Narrow texts are 0 to 7 bytes long, drawn from the nine bytes of the literal.
            for (size_t k = random() % 8; k > 0; --k)
                n.push_back("\xA3\xA9\xB3\xE4\xF3 aZd"[random() % 9]);
            narrow.push_back(n);
            // Row i gets ID i, so an ID returned by a select indexes wide and narrow directly.
            insert.input({atom(int64_t(i), _uint), atom(wide.back()), atom(wide.back()), atom(n), atom(n)});
        }
    }
    int matched = 0;
    for (int q = 0; q < 200; ++q) {
        // kind cycles through begin-like, middle-like, words-begin and safe words-begin on wide
        // columns, then begin-like and middle-like on narrow ones.
        const int kind = q % 6;
        std::u16string pattern = randomText(3);
        // Every fourth query uses a non-empty prefix of row q's text (length 1 to size), so some
        // patterns surely match.
        if (q % 4 == 0 && !wide[size_t(q)].empty())  // a piece of an existing text
            pattern = wide[size_t(q)].substr(0, 1 + random() % wide[size_t(q)].size());
        std::string narrowPattern;
        for (size_t k = random() % 3; k > 0; --k)
            narrowPattern.push_back("\xA3\xB3\xE4o dl"[random() % 7]);
        // Odd queries read W and N, even ones read F and L. The reference below uses the same
        // parity to pick the ISO or Latin-1 reading.
        const char* column = q % 2 ? "W" : "F";
        std::unique_ptr<predicate> p;
        switch (kind) {
        case 0: p = std::make_unique<BeginLikeWstringNode>(arg("c", column), pattern); break;
        case 1: p = std::make_unique<MiddleLikeWstringNode>(arg("c", column), pattern); break;
        case 2: p = std::make_unique<WordsBeginWstringNode>(arg("c", column), pattern); break;
        case 3: p = std::make_unique<WordsBeginWstringNodeSafe>(arg("c", column), pattern); break;
        case 4: p = std::make_unique<BeginLikeStringNode>(arg("c", q % 2 ? "N" : "L"), narrowPattern); break;
        default: p = std::make_unique<MiddleLikeStringNode>(arg("c", q % 2 ? "N" : "L"), narrowPattern); break;
        }
        // About a third of the predicates are wrapped in not, which checks that negation is the
        // exact complement.
        const bool negate = random() % 3 == 0;
        if (negate)
            p = std::make_unique<notNode>(std::move(p));
        query select(&db, scheme(opRead, {relItem("c")}, {projItem("c", "ID")}, predItem(std::move(p))));
        std::vector<uint32_t> got, expected;
        // A select that does not execute leaves got empty.
        if (select.exec())
            while (select.fetch())
                got.push_back(uint32_t(select.output()[0].number));
        bool covered = true;
        // The pattern's own coverage is ignored: its uncovered characters just become zero bytes.
        const std::string pat = refCollate(pattern, false, covered);
        // Narrow texts as ISO-8859-2 (N) or Latin-1 (L) characters.
        auto narrowWide = [&](const std::string& n, bool iso) {
            std::u16string w;
            for (char ch : n) {
                uint8_t b = uint8_t(ch);
                static const std::map<uint8_t, char16_t> isoMap = {{0xA3, 0x141}, {0xA9, 0x160}, {0xB3, 0x142},
                                                                   {0xE4, 0xE4}, {0xF3, 0xF3}};
                w.push_back(iso && isoMap.count(b) ? isoMap.at(b) : char16_t(b));
            }
            return w;
        };
        for (uint32_t i = 0; i < wide.size(); ++i) {
            bool result = false;
            if (kind < 4) {
                bool cov = true;
                // The safe words-begin form (kind 3) looks only at the collated text before the
                // first uncovered character. The other wide kinds turn uncovered characters into
                // zero bytes.
                const std::string text = refCollate(wide[i], kind == 3, cov);
                // Begin-like needs pat as a prefix and middle-like needs it anywhere. Words-begin
                // also rejects any text with an uncovered character, while the safe form applies
                // the word rule to the truncated text.
                result = kind == 0   ? text.compare(0, pat.size(), pat) == 0 && text.size() >= pat.size()
                         : kind == 1 ? text.find(pat) != std::string::npos
                         : kind == 2 ? cov && refWordBegins(text, pat)
                                     : refWordBegins(text, pat);
            } else {
                const bool iso = q % 2 == 1;
                bool cov = true;
                const std::string text = refCollate(narrowWide(narrow[i], iso), false, cov);
                // The narrow pattern is read with the same codec as the column it is compared
                // against.
                const std::string np = refCollate(narrowWide(narrowPattern, iso), false, cov);
                result = kind == 4 ? text.size() >= np.size() && text.compare(0, np.size(), np) == 0
                                   : text.find(np) != std::string::npos;
            }
            // A row is expected when its reference result differs from negate, so a negated query
            // expects the complement.
            if (result != negate)
                expected.push_back(i);
        }
        // IDs are compared as ordered lists, so the engine must return rows in ID order.
        ASSERT_EQ(got, expected) << "query " << q << " kind " << kind;
        // Only queries that select neither nothing nor all 300 rows count. Requiring more than 60
        // of 200 keeps the check from passing on trivial predicates.
        matched += got.empty() || got.size() == wide.size() ? 0 : 1;
    }
    EXPECT_GT(matched, 60);
    db.unregisterDriver(&driver);
}

TEST(Rewrite, RulesSimplifyBooleanStructure) {
    tie_engine::rewrite rules;
    // A fresh comparison is built on each call because every tree owns its children.
    auto cmp = [] {
        return makeCompare(cmpEqual, _int, std::make_unique<argNode>("R", "A"), std::make_unique<argNode>("_p"));
    };
    struct Case {
        std::unique_ptr<predicate> tree;
        std::u16string printed;
    };
    std::vector<Case> cases;
    // The first cases each remove one constant: true and x, x or false, x and false, not not x,
    // and (not false) or x.
    cases.push_back({std::make_unique<andNode>(std::make_unique<trueNode>(), cmp()), u"(R.A == _p)"});
    cases.push_back({std::make_unique<orNode>(cmp(), std::make_unique<falseNode>()), u"(R.A == _p)"});
    cases.push_back({std::make_unique<andNode>(cmp(), std::make_unique<falseNode>()), u"false"});
    cases.push_back({std::make_unique<notNode>(std::make_unique<notNode>(cmp())), u"(R.A == _p)"});
    cases.push_back({std::make_unique<orNode>(std::make_unique<notNode>(std::make_unique<falseNode>()), cmp()),
                     u"true"});
    // Nested constants fold from the inside out, leaving only the two comparisons under and.
    cases.push_back({std::make_unique<andNode>(
                         std::make_unique<orNode>(std::make_unique<falseNode>(), cmp()),
                         std::make_unique<andNode>(cmp(), std::make_unique<notNode>(std::make_unique<falseNode>()))),
                     u"((R.A == _p) and (R.A == _p))"});
    // Two equal comparisons under and are printed unchanged: the rules do not merge duplicates.
    cases.push_back({std::make_unique<andNode>(cmp(), cmp()), u"((R.A == _p) and (R.A == _p))"});
    // The input tree is printed only when an expectation fails. Because apply takes it by
    // reference, it can still be printed then.
    for (const Case& c : cases)
        EXPECT_EQ(rules.apply(*c.tree)->print(), c.printed) << zarn::toNarrow(c.tree->print());
    tie_engine::wildcard w(tie_engine::wildcard::anyValue, 0);
    EXPECT_EQ(w.print(), u"*");
    EXPECT_EQ(w.type(), 1);
    // Evaluating a wildcard throws tieError.
    EXPECT_THROW(w.eval(), tieError);
}

/*
 * Exercises XPathNode, a handle onto a parsed XML tree: path selection, reading text and
 * attributes, building and saving a document, and loading files. An empty handle stands for no
 * node or a failed load. File cases work inside a TempDir whose contents vanish after the test,
 * and the failure and entity tests capture the log there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "xml_support.h"
#include "filedriver/ZarnArchive.h"
#include "zarn/XPathNode.h"
#include "zarn/text.h"

using zarn::XPathNode;
using xml_test::CapturedLog;
using xml_test::TempDir;

namespace {

// The first import has an unrelated other element between its columns, so selections show whether
// document order and element names are respected.
const char* const configText =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<settings>\n"
    "  <import id=\"first\" kind=\"a\">\n"
    "    <column><name>A</name></column>\n"
    "    <other/>\n"
    "    <column><name>B</name></column>\n"
    "  </import>\n"
    "  <import id=\"second\">\n"
    "    <column><name>C</name></column>\n"
    "  </import>\n"
    "</settings>\n";

// Turns results into comparable strings of the form name=text of the name child, with empty
// handles shown as <empty>. Elements without a name child show nothing after '='.
std::vector<std::u16string> names(const std::vector<XPathNode>& nodes)
{
    std::vector<std::u16string> result;
    for (const XPathNode& node : nodes)
        result.push_back(node.isEmpty() ? u"<empty>" : node.name() + u"=" + zarn::childText(node, u"name"));
    return result;
}

}  // namespace

TEST(XPathNodeSelect, PathsResolveInDocumentOrder)
{
    XPathNode document = XPathNode::parseUtf8(configText);
    ASSERT_FALSE(document.isEmpty());
    XPathNode firstImport = document.first(u"/settings/import");
    XPathNode column = firstImport.first(u"column");

    struct Case {
        XPathNode from;
        std::u16string path;
        std::vector<std::u16string> expected;
    };
    // Absolute paths start at the document root even from a deep node, and results follow document
    // order across both imports. '*' matches every element child, and '.' and '..' move to self
    // and parent. A relative path from the document, or one with a trailing '/', still resolves,
    // while an empty path selects nothing.
    const std::vector<Case> cases = {
        {document, u"/settings/import/column", {u"column=A", u"column=B", u"column=C"}},
        {column, u"/settings/import/column", {u"column=A", u"column=B", u"column=C"}},
        {firstImport, u"column", {u"column=A", u"column=B"}},
        {firstImport, u"*", {u"column=A", u"other=", u"column=B"}},
        {column, u".", {u"column=A"}},
        {column, u"../column", {u"column=A", u"column=B"}},
        {column, u"../../import/column/name", {u"name=", u"name=", u"name="}},
        {firstImport, u"./other", {u"other="}},
        {document, u"/settings/nothing", {}},
        {document, u"", {}},
        {document, u"settings/import/column/", {u"column=A", u"column=B", u"column=C"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(c.from.select(c.path)), c.expected) << zarn::toNarrow(c.path);
}

TEST(XPathNodeSelect, EmptyHandlesAndAddEmpty)
{
    XPathNode empty;
    EXPECT_TRUE(empty.select(u"/settings").empty());
    EXPECT_TRUE(empty.root().isEmpty());
    EXPECT_TRUE(empty.parent().isEmpty());

    XPathNode document = XPathNode::parseUtf8(configText);
    std::vector<XPathNode> results;
    // With the third argument true, a selection that matches nothing still appends one empty
    // handle. A match appends only the found node.
    document.select(u"/settings/missing", results, true);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isEmpty());
    results.clear();
    document.select(u"/settings", results, true);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name(), u"settings");
    EXPECT_TRUE(document.parent().isEmpty());
    // The root reached from a nested column compares equal to the document handle.
    EXPECT_EQ(document.first(u"/settings/import/column").root(), document);
}

TEST(XPathNodeText, TextsKeepBlanksAndSkipComments)
{
    XPathNode document = XPathNode::parseUtf8(
        "<r>"
        "<blank>  two sides  </blank>"
        "<comment>ab<!-- note -->cd</comment>"
        "<mixed><x/>tail</mixed>"
        "<entities>a &amp; b &lt;c&gt; &#x10C;</entities>"
        "<cdata><![CDATA[<raw>]]></cdata>"
        "<none/>"
        "<utf>\xC4\x8C" "e\xC5\xA1tina \xE6\x9D\xB1\xE4\xBA\xAC</utf>"
        "</r>");
    struct Case {
        const char16_t* path;
        std::u16string expected;
    };
    // text() joins the character data directly under the element, including CDATA and decoded
    // entity and character references. It keeps surrounding blanks and skips comments and child
    // elements. An element with no text gives an empty string; the default is used only for an
    // empty handle.
    const Case cases[] = {
        {u"/r/blank", u"  two sides  "},
        {u"/r/comment", u"abcd"},
        {u"/r/mixed", u"tail"},
        {u"/r/entities", u"a & b <c> \u010C"},
        {u"/r/cdata", u"<raw>"},
        {u"/r/none", u""},
        {u"/r/utf", u"\u010Ce\u0161tina \u6771\u4EAC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document.first(c.path).text(u"default"), c.expected) << zarn::toNarrow(c.path);
    EXPECT_EQ(XPathNode().text(u"default"), u"default");
    // childText falls back only when the path finds no node. An existing empty element still gives
    // an empty string.
    EXPECT_EQ(zarn::childText(document, u"/r/missing", u"fallback"), u"fallback");
    EXPECT_EQ(zarn::childText(document, u"/r/none", u"fallback"), u"");
}

TEST(XPathNodeAttributes, ByPositionAndNoDuplicates)
{
    XPathNode document = XPathNode::parseUtf8(configText);
    XPathNode import = document.first(u"/settings/import");
    // Attributes are read by position in document order. An index outside 0 to count-1, such as 2
    // or -1, gives an empty string.
    ASSERT_EQ(import.attributeCount(), 2);
    EXPECT_EQ(import.attributeName(0), u"id");
    EXPECT_EQ(import.attributeValue(0), u"first");
    EXPECT_EQ(import.attributeName(1), u"kind");
    EXPECT_EQ(import.attributeValue(1), u"a");
    EXPECT_EQ(import.attributeName(2), u"");
    EXPECT_EQ(import.attributeValue(-1), u"");
    // addAttribute appends at the end. It refuses a name that is already present, returning false
    // and leaving the first value in place.
    EXPECT_TRUE(import.addAttribute(u"extra", u"x & \"y\""));
    EXPECT_FALSE(import.addAttribute(u"id", u"other"));
    EXPECT_EQ(import.attributeCount(), 3);
    EXPECT_EQ(import.attributeValue(0), u"first");
    EXPECT_EQ(import.attributeValue(2), u"x & \"y\"");
    EXPECT_EQ(document.attributeCount(), 0);
}

TEST(XPathNodeWrite, NewDocumentSavesIndentedUtf8WithByteOrderMark)
{
    TempDir dir;
    XPathNode document(u"settings", XPathNode::NewDocument);
    XPathNode settings = document.first(u"settings");
    ASSERT_FALSE(settings.isEmpty());
    XPathNode import = settings.addChild(u"import");
    // The text mixes markup characters with a character outside the 16-bit range, testing both
    // escaping and surrogate pairs through save and load.
    zarn::addTextChild(import, u"name", u"Praha <centrum> & \u010Cesko \U0001F600");
    zarn::addTextChild(import, u"empty", u"");
    XPathNode replaced = zarn::addTextChild(import, u"replaced", u"old");
    replaced.setText(u"  new  ");
    import.addAttribute(u"index", u"3");

    ASSERT_TRUE(document.save(dir.wideFile("out.xml")));
    std::string bytes = xml_test::readAll(dir.file("out.xml"));
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), std::string::npos) << bytes;
    // Two-space indentation per level is expected. The attribute added after the children still
    // lands in the start tag.
    EXPECT_NE(bytes.find("\n  <import index=\"3\">\n    <name>"), std::string::npos) << bytes;
    // An element whose text is empty is written self-closing, and read back it gives an empty
    // string rather than the default.
    EXPECT_NE(bytes.find("<empty/>"), std::string::npos) << bytes;

    XPathNode again(dir.wideFile("out.xml"), XPathNode::FromFile);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(zarn::childText(again, u"/settings/import/name"), u"Praha <centrum> & \u010Cesko \U0001F600");
    EXPECT_EQ(zarn::childText(again, u"/settings/import/replaced"), u"  new  ");
    EXPECT_EQ(again.first(u"/settings/import/empty").text(u"x"), u"");
    EXPECT_EQ(again.first(u"/settings/import").attributeValue(0), u"3");
}

TEST(XPathNodeWrite, WriteXmlFileRefusesEmptyInput)
{
    TempDir dir;
    // writeXmlFile returns false both for an empty handle and for an empty file name.
    EXPECT_FALSE(zarn::writeXmlFile(XPathNode(), dir.wideFile("a.xml")));
    XPathNode document(u"r", XPathNode::NewDocument);
    EXPECT_FALSE(zarn::writeXmlFile(document, u""));
}

TEST(XPathNodeRead, FileIsReadAsUtf8WhateverItDeclares)
{
    TempDir dir;
    xml_test::writeAll(dir.file("latin.xml"),
                       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC5\xA1</r>");
    // The declared ISO-8859-1 is ignored, and the two bytes are read as one UTF-8 character.
    XPathNode document(dir.wideFile("latin.xml"), XPathNode::FromFile);
    EXPECT_EQ(zarn::childText(document, u"/r"), u"\u0161");
    // Saved again, it is UTF-8 and says so.
    ASSERT_TRUE(document.save(dir.wideFile("again.xml")));
    std::string again = xml_test::readAll(dir.file("again.xml"));
    EXPECT_NE(again.find("encoding=\"utf-8\""), std::string::npos) << again;
    EXPECT_NE(again.find("<r>\xC5\xA1</r>"), std::string::npos) << again;
    xml_test::writeAll(dir.file("bom.xml"), "\xEF\xBB\xBF<r>x</r>");
    // A leading byte order mark is skipped before parsing.
    EXPECT_EQ(zarn::childText(XPathNode(dir.wideFile("bom.xml"), XPathNode::FromFile), u"/r"), u"x");
}

TEST(XPathNodeRead, FailuresAreLoggedAndGiveEmptyHandles)
{
    TempDir dir;
    CapturedLog log(dir);
    xml_test::writeAll(dir.file("broken.xml"), "<r>\n  <a>\n</r>\n");
    xml_test::writeAll(dir.file("empty.xml"), "");

    // Every failure gives an empty handle and an error line in the log: a missing file, an empty
    // name, malformed content, an empty file or bad text.
    EXPECT_TRUE(XPathNode(dir.wideFile("missing.xml"), XPathNode::FromFile).isEmpty());
    EXPECT_TRUE(XPathNode(u"", XPathNode::FromFile).isEmpty());
    EXPECT_TRUE(XPathNode(dir.wideFile("broken.xml"), XPathNode::FromFile).isEmpty());
    EXPECT_TRUE(XPathNode(dir.wideFile("empty.xml"), XPathNode::FromFile).isEmpty());
    EXPECT_TRUE(XPathNode(u"<r><a></b></r>", XPathNode::FromText).isEmpty());

    std::string text = log.text();
    EXPECT_NE(text.find("ERR "), std::string::npos) << text;
    EXPECT_NE(text.find("XPathNode: can not access source file: " + dir.file("missing.xml")),
              std::string::npos) << text;
    EXPECT_NE(text.find("XPathNode: source file is unnamed (name is empty)"), std::string::npos) << text;
    EXPECT_NE(text.find("[line 3, column 5 in '" + dir.file("broken.xml") + "']"), std::string::npos)
        << text;
    EXPECT_NE(text.find("in '" + dir.file("empty.xml") + "']"), std::string::npos) << text;
    EXPECT_NE(text.find("[line 1, column 11]\n"), std::string::npos) << text;
}

TEST(XPathNodeRead, NoExternalEntitiesOrDtds)
{
    TempDir dir;
    CapturedLog log(dir);
    xml_test::writeAll(dir.file("secret.txt"), "SECRET");
    std::string external = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + dir.file("secret.txt") +
                           "\">]><r>a&x;b</r>";
    XPathNode document = XPathNode::parseUtf8(external);
    // The external entity is not loaded. The text stops at the reference, and the file's content
    // appears neither in the text nor in the serialized document.
    EXPECT_EQ(document.first(u"/r").text(), u"a");
    EXPECT_EQ(document.serialize().find("SECRET"), std::string::npos);

    std::string dtd = "<!DOCTYPE r SYSTEM \"file://" + dir.file("missing.dtd") + "\"><r>ok</r>";
    // A DOCTYPE naming a missing external DTD does not stop parsing.
    EXPECT_EQ(zarn::childText(XPathNode::parseUtf8(dtd), u"/r"), u"ok");

    // Nested internal entities are not expanded (the parser refuses the loop).
    std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>x&c;</r>";
    XPathNode bomb = XPathNode::parseUtf8(laughs);
    // Fully expanded, c would be 10 × 10 × 10 = 1000 letters. Finding even a run of 20 in the text
    // or in the serialized output would mean expansion happened.
    EXPECT_EQ(zarn::childText(bomb, u"/r").find(u"aaaaaaaaaaaaaaaaaaaa"), std::u16string::npos);
    EXPECT_EQ(bomb.serialize().find("aaaaaaaaaaaaaaaaaaaa"), std::string::npos);
}

TEST(XPathNodeRead, DocumentInsideAnArchive)
{
    TempDir dir;
    xml_test::writeAll(dir.file("doc.xml"), "\xEF\xBB\xBF<settings><import><id>packed</id></import></settings>");
    filedriver::ZarnArchive::create(dir.wideFile("sheet.mca"), {dir.wideFile("doc.xml")});
    // A path that continues past the archive file names a member inside it. That member is parsed
    // like a plain file, byte order mark included.
    XPathNode document(dir.wideFile("sheet.mca/doc.xml"), XPathNode::FromFile);
    EXPECT_EQ(zarn::childText(document, u"/settings/import/id"), u"packed");
}

#pragma once
// XPathNode: a handle to one node of an XML document, or an empty handle.
// Copies share the document, which lives as long as any handle to it.
//
// Documents are read as UTF-8 whatever their declaration says, keep the
// white space of texts, and are parsed without network access, without
// loading external DTDs and without substituting entities declared in a DTD.
// A file that cannot be read or parsed is logged and gives an empty handle:
//   "XPathNode: can not access source file: <path>"
//   "XPathNode: source file is unnamed (name is empty)"
//   "XPathNode: <message> [line <l>, column <c> in '<path>']"   (files)
//   "XPathNode: <message> [line <l>, column <c>]"                (texts)
//
// Paths of select(): split at the first "/"; a leading "/" starts at the
// root (the document node), "." is the node, ".." its parent, "*" every child
// element, any other head every child element of that name, in document
// order; the rest of the path is resolved from each of them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace zarn {

class XPathNode {
public:
    enum Source {
        FromFile,    // source is a path (read with readTextFile, archive paths allowed)
        FromText,    // source is the XML text itself
        NewDocument, // source is the name of the root element of a new document
    };

    XPathNode() = default;
    // The handle is the document's top node (the document itself), or empty
    // when the source could not be read or parsed.
    XPathNode(const std::u16string& source, Source kind);
    // Parses a UTF-8 text.
    static XPathNode parseUtf8(std::string_view text);
    // Reads and parses a file like XPathNode(path, FromFile); when that gives
    // an empty handle, reason says why in a plain sentence (the XML layer's
    // message with its line and column, or that the file cannot be read).
    static XPathNode load(const std::u16string& path, std::string& reason);

    bool isEmpty() const { return node == nullptr; }
    explicit operator bool() const { return node != nullptr; }

    // The nodes the path names, appended to results; with addEmpty and
    // nothing found, one empty handle is appended.
    void select(std::u16string_view path, std::vector<XPathNode>& results,
                bool addEmpty = false) const;
    std::vector<XPathNode> select(std::u16string_view path) const;
    // The first node the path names, or an empty handle.
    XPathNode first(std::u16string_view path) const;

    // The element's name; "" for the document and an empty handle.
    std::u16string name() const;
    // The node's first text (with the texts that follow it across comments),
    // "" when it has none; fallback for an empty handle.
    std::u16string text(std::u16string_view fallback = u"") const;
    // Replaces every text of the node by this one.
    void setText(std::u16string_view text);
    // Appends a child element and returns it (empty for an empty handle).
    XPathNode addChild(std::u16string_view name);
    // The child elements in document order.
    std::vector<XPathNode> children() const;

    int32_t attributeCount() const;
    std::u16string attributeName(int32_t i) const;
    std::u16string attributeValue(int32_t i) const;
    // Adds the attribute unless one of that name exists; whether it added.
    bool addAttribute(std::u16string_view name, std::u16string_view value);

    XPathNode parent() const;
    // The topmost ancestor: the document node.
    XPathNode root() const;

    // Writes the node's document as indented UTF-8 text with a byte order
    // mark (writeXmlFile).
    bool save(const std::u16string& path) const;
    // The node (the whole document for the document node) as indented UTF-8.
    std::string serialize() const;

    bool operator==(const XPathNode& other) const { return node == other.node; }

private:
    struct Document;
    XPathNode(std::shared_ptr<Document> document, _xmlNode* node) : doc(std::move(document)), node(node) {}
    void selectFrom(std::u16string_view path, std::vector<XPathNode>& results) const;
    void parse(std::string_view utf8, const std::u16string& fileName, std::string* reason = nullptr);
    void loadFile(const std::u16string& path, std::string* reason);

    std::shared_ptr<Document> doc;
    _xmlNode* node = nullptr;
};

// The node serialised as indented text, written with writeTextFile (UTF-8
// with a byte order mark). False when the text or the path is empty or the
// file cannot be written.
bool writeXmlFile(const XPathNode& node, const std::u16string& path);

// The text of the first node select(path) finds from node, or fallback.
std::u16string childText(const XPathNode& node, std::u16string_view path,
                         std::u16string_view fallback = u"");
// Appends a child element name to node with the text (when not empty).
XPathNode addTextChild(XPathNode& node, std::u16string_view name, std::u16string_view text);

}  // namespace zarn

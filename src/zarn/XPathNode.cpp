/*
 * Wraps libxml2 trees in handles: each XPathNode shares a Document that frees the tree when the
 * last handle lets go, and points at one node in it. A tree comes from a file, a UTF-8 text or a
 * new empty document; parse() routes libxml2's errors through a thread-local record so only the
 * first is logged, with its line and column. select() walks a slash path of element names, ".",
 * ".." and "*" one step at a time, and the editing methods change the shared tree in place, so
 * every handle on it sees the change.
 */
#include "zarn/XPathNode.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>

#include "filedriver/FileOp.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace zarn {

struct XPathNode::Document {
    explicit Document(xmlDocPtr d) : doc(d) {}
    ~Document() { xmlFreeDoc(doc); }
    // Copying is deleted so the tree is freed once, when the last shared_ptr to this Document
    // goes.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    xmlDocPtr doc;
};

namespace {

const xmlChar* xml(const std::string& utf8)
{
    // The pointer lives only as long as the string; a temporary lasts to the end of the full
    // expression that holds the libxml2 call.
    return reinterpret_cast<const xmlChar*>(utf8.c_str());
}

std::u16string wide(const xmlChar* text)
{
    return text ? toWide(reinterpret_cast<const char*>(text)) : std::u16string();
}

// Takes a string libxml2 allocated.
std::u16string wideOwned(xmlChar* text)
{
    std::u16string result = wide(text);
    xmlFree(text);
    return result;
}

bool isText(xmlNodePtr n)
{
    return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
}

bool isElement(xmlNodePtr n)
{
    return n->type == XML_ELEMENT_NODE;
}

// The first error of a parse, kept by the context's structured handler so
// that libxml2 prints nothing itself.
struct ParseError {
    bool set = false;
    std::string message;
    int line = 0;
    int column = 0;
};

// The error record of the parse running on this thread.
thread_local ParseError* currentError = nullptr;

void keepFirstError(void*, xmlErrorPtr error)
{
    ParseError* first = currentError;
    // Warnings rank below XML_ERR_ERROR and are ignored, as is every error after the first and any
    // error arriving while no parse() is running.
    if (!first || first->set || !error || error->level < XML_ERR_ERROR)
        return;
    first->set = true;
    first->message = error->message ? error->message : "unknown error";
    // Trailing line breaks are trimmed because each log record adds its own.
    while (!first->message.empty() &&
           (first->message.back() == '\n' || first->message.back() == '\r'))
        first->message.pop_back();
    first->line = error->line;
    // For parser errors libxml2 puts the column in int2.
    first->column = error->int2;
}

void logParseError(const ParseError& error, const std::u16string& fileName)
{
    std::u16string message = toWide(error.message);
    if (fileName.empty())
        logger().error("XPathNode: %ls [line %d, column %d]", message.c_str(), error.line,
                       error.column);
    else
        logger().error("XPathNode: %ls [line %d, column %d in '%ls']", message.c_str(), error.line,
                       error.column, fileName.c_str());
}

// No network, no external DTD, no substitution of declared entities.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING;

}  // namespace

XPathNode::XPathNode(const std::u16string& source, Source kind)
{
    switch (kind) {
    case FromFile:
        loadFile(source, nullptr);
        break;
    case FromText:
        parse(toNarrow(source), std::u16string());
        break;
    case NewDocument: {
        xmlDocPtr d = xmlNewDoc(BAD_CAST "1.0");
        if (!d)
            return;
        // serialize() passes no encoding, so this declared one is used on output.
        d->encoding = xmlStrdup(BAD_CAST "utf-8");
        doc = std::make_shared<Document>(d);
        // source names the root element; the handle points at the document node, as after a parse.
        xmlNodePtr top = xmlNewDocNode(d, nullptr, xml(toNarrow(source)), nullptr);
        if (top)
            xmlDocSetRootElement(d, top);
        node = reinterpret_cast<xmlNodePtr>(d);
        break;
    }
    }
}

XPathNode XPathNode::load(const std::u16string& path, std::string& reason)
{
    reason.clear();
    XPathNode result;
    result.loadFile(path, &reason);
    return result;
}

void XPathNode::loadFile(const std::u16string& source, std::string* reason)
{
    if (source.empty()) {
        logger().error("XPathNode: source file is unnamed (name is empty)");
        if (reason)
            *reason = "the file name is empty";
        return;
    }
    std::u16string content;
    try {
        // A missing file and a read failure give the same reason; the exception's text goes only
        // to the log.
        if (!filedriver::existsAnywhere(source, false)) {
            logger().error("XPathNode: can not access source file: %ls", source.c_str());
            if (reason)
                *reason = "the file cannot be read";
            return;
        }
        content = filedriver::readTextFile(source);
    } catch (const exception& ex) {
        ZARN_LOG_CAUGHT(caughtZarn, ex.what());
        logger().error("XPathNode: can not access source file: %ls", source.c_str());
        if (reason)
            *reason = "the file cannot be read";
        return;
    }
    // The content comes back as UTF-16 and is narrowed to UTF-8, the encoding libxml2 is told
    // below.
    parse(toNarrow(content), source, reason);
}

XPathNode XPathNode::parseUtf8(std::string_view text)
{
    XPathNode result;
    result.parse(text, std::u16string());
    return result;
}

void XPathNode::parse(std::string_view utf8, const std::u16string& fileName, std::string* reason)
{
    ParseError error;
    // libxml2 takes the length as int, so larger texts are refused before the cast and logged with
    // line and column 0.
    if (utf8.size() > static_cast<size_t>(INT_MAX)) {
        error.set = true;
        error.message = "document too large";
        logParseError(error, fileName);
        if (reason)
            *reason = error.message;
        return;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return;
    // keepFirstError reads currentError on this same thread, so it is set before parsing and
    // cleared before any return below.
    currentError = &error;
    context->sax->serror = keepFirstError;
    // libxml2 uses the structured serror handler only when the handler is marked as SAX2.
    context->sax->initialized = XML_SAX2_MAGIC;
    // The text is UTF-8 whatever the declaration says.
    xmlDocPtr d = xmlCtxtReadMemory(context, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                    "UTF-8", parseOptions);
    // Read before the context is freed; a result is kept only when a document came back and the
    // parser found it well-formed.
    bool wellFormed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    currentError = nullptr;
    if (!d || !wellFormed) {
        // A failure that reported no error still gets a message, with line and column 0.
        if (!error.set) {
            error.set = true;
            error.message = "document is not well-formed";
        }
        logParseError(error, fileName);
        if (reason)
            *reason = error.message + " [line " + std::to_string(error.line) + ", column " +
                      std::to_string(error.column) + "]";
        xmlFreeDoc(d);
        return;
    }
    // The document is written back as UTF-8 whatever it declared.
    if (d->encoding)
        xmlFree(const_cast<xmlChar*>(d->encoding));
    d->encoding = xmlStrdup(BAD_CAST "utf-8");
    doc = std::make_shared<Document>(d);
    node = reinterpret_cast<xmlNodePtr>(d);
}

void XPathNode::select(std::u16string_view path, std::vector<XPathNode>& results, bool addEmpty) const
{
    // Only results added by this call count: with addEmpty and no match, one empty handle is
    // appended, so the list grows by at least one.
    size_t before = results.size();
    if (node && !path.empty())
        selectFrom(path, results);
    if (addEmpty && results.size() == before)
        results.push_back(XPathNode());
}

std::vector<XPathNode> XPathNode::select(std::u16string_view path) const
{
    std::vector<XPathNode> results;
    select(path, results, false);
    return results;
}

XPathNode XPathNode::first(std::u16string_view path) const
{
    std::vector<XPathNode> results = select(path);
    return results.empty() ? XPathNode() : results.front();
}

void XPathNode::selectFrom(std::u16string_view path, std::vector<XPathNode>& results) const
{
    // For "a/b" the head is "a" and the rest "b"; "a/" has an empty rest and acts like "a".
    size_t slash = path.find(u'/');
    std::u16string_view head = path.substr(0, slash);
    std::u16string_view rest =
        slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    bool hasRest = slash != std::u16string_view::npos && !rest.empty();

    std::vector<XPathNode> heads;
    // A leading slash climbs to the top node: "/" alone yields it, and "/x/y" goes on from it with
    // "x/y".
    if (slash == 0) {
        XPathNode top = root();
        if (rest.empty())
            results.push_back(top);
        else
            top.selectFrom(rest, results);
        return;
    }
    if (head == u".") {
        heads.push_back(*this);
    } else if (head == u"..") {
        XPathNode up = parent();
        if (up)
            heads.push_back(up);
    } else {
        std::string wanted = toNarrow(head);
        // Only element children match; text, comments and other nodes are skipped.
        bool every = head == u"*";
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (isElement(child) &&
                (every || xmlStrEqual(child->name, xml(wanted))))
                heads.push_back(XPathNode(doc, child));
        }
    }
    // Matches come depth first: everything under the first head before anything under the second.
    for (const XPathNode& found : heads) {
        if (hasRest)
            found.selectFrom(rest, results);
        else
            results.push_back(found);
    }
}

std::u16string XPathNode::name() const
{
    if (!node || !isElement(node))
        return {};
    return wide(node->name);
}

std::u16string XPathNode::text(std::u16string_view fallback) const
{
    if (!node)
        return std::u16string(fallback);
    // Only the first run of text and CDATA is taken: for <a>x<!--c-->y<b/>z</a> the result is
    // "xy", and "z" after the element is left out. A node without text gives "", since fallback
    // serves only an empty handle.
    xmlNodePtr child = node->children;
    while (child && !isText(child))
        child = child->next;
    std::string result;
    // A comment inside a text does not end it.
    for (; child && (isText(child) || child->type == XML_COMMENT_NODE); child = child->next) {
        if (isText(child) && child->content)
            result += reinterpret_cast<const char*>(child->content);
    }
    return toWide(result);
}

void XPathNode::setText(std::u16string_view text)
{
    if (!node || !isElement(node))
        return;
    xmlNodePtr child = node->children;
    while (child) {
        // next is taken before the child is freed; every text and CDATA child goes, wherever it
        // stands among the elements, and one new text is appended at the end.
        xmlNodePtr next = child->next;
        if (isText(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
    std::string utf8 = toNarrow(text);
    xmlNodePtr textNode = xmlNewDocTextLen(node->doc, xml(utf8), static_cast<int>(utf8.size()));
    // A text node that could not be added has no owner, so it is freed here.
    if (textNode && !xmlAddChild(node, textNode))
        xmlFreeNode(textNode);
}

XPathNode XPathNode::addChild(std::u16string_view name)
{
    if (!node)
        return XPathNode();
    xmlDocPtr d = doc->doc;
    xmlNodePtr child = xmlNewDocNode(d, nullptr, xml(toNarrow(name)), nullptr);
    if (!child)
        return XPathNode();
    // An empty document takes its first element as root; otherwise the element is appended as the
    // last child.
    if (node->type == XML_DOCUMENT_NODE && !xmlDocGetRootElement(d)) {
        xmlDocSetRootElement(d, child);
        return XPathNode(doc, child);
    }
    if (!xmlAddChild(node, child)) {
        xmlFreeNode(child);
        return XPathNode();
    }
    return XPathNode(doc, child);
}

std::vector<XPathNode> XPathNode::children() const
{
    std::vector<XPathNode> result;
    if (!node)
        return result;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (isElement(child))
            result.push_back(XPathNode(doc, child));
    return result;
}

namespace {

xmlAttrPtr attributeAt(xmlNodePtr node, int32_t i)
{
    // Steps i times along the attribute list; an index at or past the count gives null.
    if (!node || !isElement(node) || i < 0)
        return nullptr;
    xmlAttrPtr attribute = node->properties;
    for (; attribute && i > 0; --i)
        attribute = attribute->next;
    return attribute;
}

}  // namespace

int32_t XPathNode::attributeCount() const
{
    if (!node || !isElement(node))
        return 0;
    int32_t count = 0;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        ++count;
    return count;
}

std::u16string XPathNode::attributeName(int32_t i) const
{
    xmlAttrPtr attribute = attributeAt(node, i);
    return attribute ? wide(attribute->name) : std::u16string();
}

std::u16string XPathNode::attributeValue(int32_t i) const
{
    xmlAttrPtr attribute = attributeAt(node, i);
    if (!attribute)
        return {};
    // Joins the value's child nodes with entities substituted (last argument 1); the returned copy
    // is freed by wideOwned.
    return wideOwned(xmlNodeListGetString(node->doc, attribute->children, 1));
}

bool XPathNode::addAttribute(std::u16string_view name, std::u16string_view value)
{
    if (!node || !isElement(node))
        return false;
    std::string narrowName = toNarrow(name);
    // An existing attribute of that name is left as it is and false is returned.
    if (xmlHasProp(node, xml(narrowName)))
        return false;
    return xmlNewProp(node, xml(narrowName), xml(toNarrow(value))) != nullptr;
}

XPathNode XPathNode::parent() const
{
    if (!node || !node->parent)
        return XPathNode();
    return XPathNode(doc, node->parent);
}

XPathNode XPathNode::root() const
{
    if (!node)
        return XPathNode();
    xmlNodePtr top = node;
    while (top->parent)
        top = top->parent;
    return XPathNode(doc, top);
}

std::string XPathNode::serialize() const
{
    if (!node)
        return {};
    std::string result;
    // The document node is written with its XML declaration, indented (format 1); any other node
    // is written as a fragment of its subtree.
    if (node->type == XML_DOCUMENT_NODE) {
        xmlChar* memory = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc->doc, &memory, &size, nullptr, 1);
        if (memory) {
            result.assign(reinterpret_cast<const char*>(memory), static_cast<size_t>(size));
            xmlFree(memory);
        }
        return result;
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return result;
    if (xmlNodeDump(buffer, doc->doc, node, 0, 1) >= 0)
        result.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                      static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return result;
}

bool XPathNode::save(const std::u16string& path) const
{
    // Writes the whole document, whichever node of it this is.
    return writeXmlFile(root(), path);
}

bool writeXmlFile(const XPathNode& node, const std::u16string& path)
{
    std::string text = node.serialize();
    // An empty serialization or an empty path gives false before any file is written.
    if (text.empty() || path.empty())
        return false;
    return filedriver::writeTextFile(path, toWide(text));
}

std::u16string childText(const XPathNode& node, std::u16string_view path, std::u16string_view fallback)
{
    XPathNode found = node.first(path);
    // fallback is used only when nothing matches; a match without text gives an empty text.
    return found ? found.text() : std::u16string(fallback);
}

XPathNode addTextChild(XPathNode& node, std::u16string_view name, std::u16string_view text)
{
    XPathNode child = node.addChild(name);
    // Empty text leaves the element without a text child; a failed addChild gives an empty handle,
    // on which setText does nothing.
    if (!text.empty())
        child.setText(text);
    return child;
}

}  // namespace zarn

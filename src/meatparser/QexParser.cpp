/*
 * Loads the editable XML document as a tree and reads it through XPath selections. open gathers
 * the entities, ORs into kinds_ those data meanings that are parser kinds, takes the column names
 * and builds a style table from the drawers. next then turns one entity per call into a record:
 * its geometry comes from parseShape over the "shape" text, its style is a copy of the named
 * drawer style or a new style of the entity's meaning, and its values are the "atset" text split
 * on '#'. cursor is the index of the next entity in the selection.
 */
#include "meatparser/QexParser.h"

#include <climits>

#include "styles/ImportStyle.h"
#include "styles/StyleTuples.h"
#include "zarn/text.h"
#include "zarn/tuple.h"

namespace meatparser_private {

namespace {

constexpr size_t columnNameLimit = 31;

// Drawer types of the "type" tuple that define a style, with the style's
// meaning and the drawer its props belong to.
struct DrawerStyle {
    int32_t type;
    int32_t meaning;
    int32_t drawer;
};
// Types 2, 3 and 4 each make one style whose props belong to the drawer of the same number;
// readStyles passes over any other type.
constexpr DrawerStyle drawerStyles[] = {
    {2, styles::MeaningIcon, 2}, {3, styles::MeaningLine, 3}, {4, styles::MeaningArea, 4}};

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A decimal integer at pos (blanks and a sign allowed before it); false when
// there is none or it does not fit in 32 bits.
bool readInteger(std::u16string_view text, size_t& pos, int32_t& value, bool& overflow)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
        negative = text[pos++] == u'-';
    size_t start = pos;
    int64_t number = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        // Digits are still consumed once the value is out of range, but the number stops growing
        // past INT32_MAX + 1, so int64_t cannot overflow on a long digit string. INT32_MAX + 1
        // itself is let through because -2147483648 fits.
        if (number <= int64_t(INT32_MAX) + 1)
            number = number * 10 + (text[pos] - u'0');
        ++pos;
    }
    if (pos == start)
        return false;
    if (negative)
        number = -number;
    // On overflow value is left unset and true is returned so that the caller keeps scanning; once
    // set, the flag stays set for the whole shape.
    if (number < INT32_MIN || number > INT32_MAX) {
        overflow = true;
        return true;
    }
    value = int32_t(number);
    // Trailing blanks are eaten so that "10 , 20" parses like "10,20".
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return true;
}

}  // namespace

bool parseShape(std::u16string_view text, meatparser::MeatPart& points)
{
    points.clear();
    size_t pos = 0;
    bool overflow = false;
    for (;;) {
        meatparser::MeatPoint point{};
        // A pair needs a comma after its x: "10,20,30" gives one point, and the lone 30 is
        // dropped.
        if (!readInteger(text, pos, point.x, overflow) || pos >= text.size() || text[pos] != u',')
            break;
        ++pos;
        if (!readInteger(text, pos, point.y, overflow))
            break;
        points.push_back(point);
        if (pos >= text.size() || text[pos] != u',')
            break;
        ++pos;
    }
    // Points read before a break are kept; only an out-of-range number makes the result false.
    return !overflow;
}

QexParser::QexParser() = default;

QexParser::~QexParser()
{
    QexParser::close();
}

bool QexParser::open(const std::u16string& path)
{
    close();
    std::string reason;
    document = zarn::XPathNode::load(path, reason);
    if (!document) {
        close();
        error_ = "Can't read the editable XML file '" + zarn::toNarrow(path) + "': " + reason;
        return false;
    }
    // rewind selects the entities. count_ and the kinds come from this selection even when it is
    // empty; that case is refused below, after the columns and styles were read.
    bool hasEntities = rewind();
    count_ = int32_t(entities.size());
    for (const zarn::XPathNode& entity : entities) {
        int32_t meaning =
            zarn::parseValue(zarn::tuples::data_meaning, entity.attributeValue(0), false);
        // Only meanings equal to a parser kind are ORed in, so an entity of any other meaning adds
        // no kind.
        if (meaning == meatparser::ParserKindIcon || meaning == meatparser::ParserKindLine ||
            meaning == meatparser::ParserKindArea || meaning == meatparser::ParserKindText)
            kinds_ |= uint32_t(meaning);
    }
    for (const zarn::XPathNode& attribute : document.select(u"/style/all_attributes/attribute"))
        columns_.emplace_back(std::u16string_view(attribute.text()).substr(0, columnNameLimit));
    readStyles();
    if (!hasEntities) {
        close();
        error_ = "The editable XML file '" + zarn::toNarrow(path) + "' holds no entities.";
        return false;
    }
    return true;
}

void QexParser::readStyles()
{
    for (const zarn::XPathNode& drawer : document.select(u"/style/all_drawers/drawer")) {
        zarn::XPathNode id = drawer.first(u"id");
        int32_t type = zarn::parseValue(styles::tuples::type, id.attributeValue(0), false);
        for (const DrawerStyle& made : drawerStyles) {
            if (made.type != type)
                continue;
            styles::ImportStyle* style = styleTable.addStyle(made.meaning, id.text());
            style->setPropsText(made.drawer, zarn::childText(drawer, u"props"));
        }
    }
}

void QexParser::close()
{
    MeatParser::close();
    document = zarn::XPathNode();
    entities.clear();
    cursor = 0;
    styleTable.clear();
}

bool QexParser::rewind()
{
    entities = document.select(u"/style/all_data/entity");
    cursor = 0;
    return !entities.empty();
}

bool QexParser::provides(int32_t aspect) const
{
    return aspect == meatparser::AspectColumns || aspect == meatparser::AspectGeometry ||
           aspect == meatparser::AspectValues;
}

bool QexParser::next()
{
    clearRecord();
    if (cursor >= entities.size())
        return false;
    const zarn::XPathNode& entity = entities[cursor];

    meatparser::MeatPart points;
    // A shape holding an out-of-range number gives no part at all, not even the points before it,
    // and the record is noted.
    bool fits = parseShape(zarn::childText(entity, u"shape"), points);
    if (fits)
        parts_.push_back(std::move(points));
    else
        noteRecord(meatparser::noteVertexFailed, "part");

    std::u16string styleName = entity.attributeValue(1);
    const styles::ImportStyle* named = styleTable.findStyle(styleName);
    if (named == styleTable.defaultStyle()) {
        // No drawer of that name: a style of the entity's own meaning, so
        // that its object is drawn with the defaults rather than dropped.
        int32_t meaning =
            zarn::parseValue(zarn::tuples::data_meaning, entity.attributeValue(0), false);
        style_ = styles::createImportStyle(meaning, styleName, 1);
    } else {
        style_ = styles::cloneImportStyle(*named, 1);
    }

    std::u16string atset = zarn::childText(entity, u"atset");
    // Without '#' the text is the value of a single column. In a table of two or more columns
    // every value is empty, and with no columns no value is added.
    if (atset.find(u'#') == std::u16string::npos) {
        if (columns_.size() == 1)
            values_.push_back(atset);
        else
            values_.assign(columns_.size(), std::u16string());
    } else {
        size_t start = 0;
        for (;;) {
            size_t hash = atset.find(u'#', start);
            // Splitting keeps empty fields: "a##b" gives "a", "", "b", and a trailing '#' gives a
            // last empty value. On the last field, npos - start takes the rest of the text.
            values_.push_back(atset.substr(start, hash - start));
            if (hash == std::u16string::npos)
                break;
            start = hash + 1;
        }
    }
    ++cursor;
    // This is true while another entity follows; the last call fills its record and returns false.
    return cursor < entities.size();
}

}  // namespace meatparser_private

/*
 * Implements the styles with one drawer, which are marks, lines and areas, along with the text
 * style built on them. Each style is built from its meaning, its drawer type and a token table
 * used by describe. The drawer argument is ignored by setProperty and the scale methods, while
 * propsText, setPropsText and getProperty act only when it names the style's own drawer. The
 * binary form is scale min, scale max and props text, read back in the same order, and an XML read
 * takes only drawer children of its own type.
 */
#include "styles/ImportStyleSingle.h"

#include "filedriver/FileDriver.h"
#include "styles/BinaryFields.h"
#include "zarn/XPathNode.h"

namespace styles {

namespace {

const DescribeToken markTokens[] = {
    {u"MarkScaleInit", PropScaleInit},
    {u"MarkScaleMin", PropScaleMin},
    {u"MarkShrink", PropShrink},
};

const DescribeToken lineTokens[] = {
    {u"LineWidthInit", PropLineWidthInit},  {u"LineWidthMin", PropLineWidthMin},
    {u"LineShrink", PropShrink},            {u"LineJoin", PropLineJoin},
    {u"LineEnd", PropLineEnd},              {u"LineColourFill", PropColourFill},
    {u"LineColourFrame", PropColourFrame},  {u"LineColourStyle", PropColourStyle},
    {u"LinePattern", PropPattern},
};

const DescribeToken areaTokens[] = {
    {u"AreaColourFill", PropColourFill},
    {u"AreaColourFrame", PropColourFrame},
    {u"AreaColourStyle", PropColourStyle},
    {u"AreaPattern", PropPattern},
};

// The number of entries of a token table, worked out at compile time.
template <size_t N>
constexpr size_t countOf(const DescribeToken (&)[N])
{
    return N;
}

}  // namespace

// Shared with the icon style for its text drawer, so it has external linkage.
const DescribeToken textDrawerTokens[] = {
    {u"TextHeightInit", PropTextHeightInit},   {u"TextHeightMin", PropTextHeightMin},
    {u"TextColourFill", PropColourFill},       {u"TextColourFrame", PropColourFrame},
    {u"TextColourText", PropColourText},       {u"TextShrink", PropShrink},
    {u"TextDifferenceX", PropTextDifferenceX}, {u"TextDifferenceY", PropTextDifferenceY},
    {u"TextEffect", PropTextEffect},           {u"TextFontFace", PropFontFace},
    {u"TextFontStyle", PropFontStyle},
};
const size_t textDrawerTokenCount = countOf(textDrawerTokens);

// Each token gives "{key:value} " with its value from props.property(code). For example, the key
// MarkScaleInit with the value 5 gives "{MarkScaleInit:5} ". A count of 0 gives "".
std::u16string describeTokens(const DrawerProps& props, const DescribeToken* tokens, size_t count)
{
    std::u16string text;
    for (size_t i = 0; i < count; ++i)
        text += u"{" + std::u16string(tokens[i].key) + u":" + props.property(tokens[i].code) + u"} ";
    return text;
}

ImportStyleSingle::ImportStyleSingle(int32_t meaning, int32_t drawerType, const DescribeToken* tokenList,
                                     size_t count)
    : ImportStyle(meaning), drawer(drawerType), tokens(tokenList), tokenCount(count)
{
    // Runs after the members are initialized, so drawer already holds the style's type.
    drawerProps.setDefaults(drawer);
}

void ImportStyleSingle::readBinary(filedriver::FileDriver& stream)
{
    // The caller has already read the distinct name.
    resetKeepingIdentity();
    scaleMin = readI32Field(stream);
    scaleMax = readI32Field(stream);
    drawerProps.setText(drawer, readUtf8Field(stream));
}

void ImportStyleSingle::readXml(const zarn::XPathNode& node)
{
    resetKeepingIdentity();
    readXmlIndex(node);
    for (const zarn::XPathNode& element : node.select(u"drawer")) {
        int32_t min = 0;
        int32_t max = 0;
        std::u16string props;
        // Only children of this style's drawer type count, and the last one wins. Missing scale
        // attributes give 0 and 2147483647.
        if (readDrawerXml(element, min, max, props) != drawer)
            continue;
        scaleMin = min;
        scaleMax = max;
        drawerProps.setText(drawer, props);
    }
}

void ImportStyleSingle::writeBinary(filedriver::FileDriver& stream) const
{
    ImportStyle::writeBinary(stream);
    // The cast keeps the bit pattern of the signed value, matching the signed read in readBinary.
    stream.writeU32(static_cast<uint32_t>(scaleMin));
    stream.writeU32(static_cast<uint32_t>(scaleMax));
    stream.writeUtf8(drawerProps.text(drawer), 0);
}

void ImportStyleSingle::writeXml(zarn::XPathNode& node) const
{
    writeXmlBase(node);
    writeDrawerXml(node, drawer, scaleMin, scaleMax, drawerProps.text(drawer));
}

bool ImportStyleSingle::isValid() const
{
    return scaleMax >= scaleMin;
}

void ImportStyleSingle::reset()
{
    ImportStyle::reset();
    drawerProps.setDefaults(drawer);
    scaleMin = scaleDefaultMin;
    scaleMax = scaleDefaultMax;
}

std::u16string ImportStyleSingle::describe() const
{
    return describeBase() + describeDrawer();
}

std::u16string ImportStyleSingle::describeDrawer() const
{
    return describeTokens(drawerProps, tokens, tokenCount);
}

bool ImportStyleSingle::setPropsText(int32_t drawerArgument, std::u16string_view text)
{
    // Unlike setProperty, a wrong drawer argument is refused here.
    if (drawerArgument != drawer)
        return false;
    drawerProps.setText(drawer, text);
    return true;
}

bool ImportStyleSingle::setProperty(int32_t, int32_t code, std::u16string_view value)
{
    if (code == PropDistinctName)
        return ImportStyle::setProperty(DrawerStyle, code, value);
    // Any drawer argument reaches the style's own drawer.
    return drawerProps.setProperty(code, value);
}

std::u16string ImportStyleSingle::propsText(int32_t drawerArgument) const
{
    return drawerArgument == drawer ? drawerProps.text(drawer) : std::u16string();
}

std::u16string ImportStyleSingle::getProperty(int32_t drawerArgument, int32_t code) const
{
    // With the style's own drawer, even code 30 is asked of the props; only other drawers reach
    // the base.
    if (drawerArgument == drawer)
        return drawerProps.property(code);
    return ImportStyle::getProperty(drawerArgument, code);
}

int32_t ImportStyleSingle::minScale(int32_t) const
{
    return scaleMin;
}

int32_t ImportStyleSingle::maxScale(int32_t) const
{
    return scaleMax;
}

void ImportStyleSingle::setMinScale(int32_t, int32_t value)
{
    scaleMin = value;
}

void ImportStyleSingle::setMaxScale(int32_t, int32_t value)
{
    scaleMax = value;
}

bool ImportStyleSingle::equals(const ImportStyle& other) const
{
    if (!equalsBase(other))
        return false;
    // equalsBase has already checked that both are of the same class, and the cast relies on that.
    const auto& single = static_cast<const ImportStyleSingle&>(other);
    return drawerProps == single.drawerProps && scaleMin == single.scaleMin &&
           scaleMax == single.scaleMax;
}

// Each kind passes its meaning, its drawer type and its own token table.
ImportStyleMark::ImportStyleMark()
    : ImportStyleSingle(MeaningMark, DrawerMark, markTokens, countOf(markTokens))
{
}

std::unique_ptr<ImportStyle> ImportStyleMark::clone() const
{
    return std::unique_ptr<ImportStyle>(new ImportStyleMark(*this));
}

ImportStyleLine::ImportStyleLine()
    : ImportStyleSingle(MeaningLine, DrawerLine, lineTokens, countOf(lineTokens))
{
}

std::unique_ptr<ImportStyle> ImportStyleLine::clone() const
{
    return std::unique_ptr<ImportStyle>(new ImportStyleLine(*this));
}

ImportStyleArea::ImportStyleArea()
    : ImportStyleSingle(MeaningArea, DrawerArea, areaTokens, countOf(areaTokens))
{
}

std::unique_ptr<ImportStyle> ImportStyleArea::clone() const
{
    return std::unique_ptr<ImportStyle>(new ImportStyleArea(*this));
}

}  // namespace styles

/*
 * Base import style: it keeps a data meaning, a distinct name and a model index. It gives the
 * default answers for props texts, properties and scales, and the style kinds that
 * createImportStyle picks by meaning build on these. Reading binary or XML first resets the style
 * while keeping the name and model index, and XML then reads the index from the first attribute.
 * Helpers write and read one drawer element with its scale limits and props text, compare styles
 * by exact type and fields, and convert scale values with modelScale.
 */
#include "styles/ImportStyle.h"

#include <cmath>
#include <typeinfo>

#include "filedriver/FileDriver.h"
#include "styles/ImportStyleIcon.h"
#include "styles/ImportStyleSingle.h"
#include "styles/ImportStyleText.h"
#include "styles/StyleTuples.h"
#include "zarn/XPathNode.h"
#include "zarn/numbers.h"
#include "zarn/text.h"

namespace styles {

namespace {

std::u16string number(int32_t value)
{
    return zarn::toWide(zarn::printInt(value));
}

}  // namespace

ImportStyle::ImportStyle() : ImportStyle(MeaningNone) {}

// ownMeaning keeps the constructed meaning so that reset can restore it after meaningValue has
// changed.
ImportStyle::ImportStyle(int32_t meaning) : meaningValue(meaning), ownMeaning(meaning) {}

void ImportStyle::readBinary(filedriver::FileDriver&)
{
    // The base reads no bytes from the stream; it only resets the style, keeping its name and
    // index.
    resetKeepingIdentity();
}

void ImportStyle::readXml(const zarn::XPathNode& node)
{
    resetKeepingIdentity();
    readXmlIndex(node);
}

void ImportStyle::writeBinary(filedriver::FileDriver& stream) const
{
    stream.writeUtf8(name, 0);
}

void ImportStyle::writeXml(zarn::XPathNode& node) const
{
    writeXmlBase(node);
}

bool ImportStyle::isValid() const
{
    return true;
}

void ImportStyle::reset()
{
    meaningValue = ownMeaning;
    name.clear();
    index = 0;
}

std::u16string ImportStyle::describe() const
{
    return describeBase();
}

bool ImportStyle::setPropsText(int32_t, std::u16string_view)
{
    return false;
}

bool ImportStyle::setProperty(int32_t, int32_t code, std::u16string_view value)
{
    // Only the distinct name can be set on the base, and the drawer argument is ignored, whereas
    // getProperty answers only for DrawerStyle.
    if (code != PropDistinctName)
        return false;
    name = value;
    return true;
}

std::u16string ImportStyle::propsText(int32_t) const
{
    return {};
}

std::u16string ImportStyle::getProperty(int32_t drawer, int32_t code) const
{
    if (drawer == DrawerStyle && code == PropDistinctName)
        return name;
    return {};
}

int32_t ImportStyle::minScale(int32_t) const
{
    return scaleDefaultMin;
}

int32_t ImportStyle::maxScale(int32_t) const
{
    return scaleDefaultMax;
}

// Both setters do nothing here, so minScale and maxScale keep returning the defaults.
void ImportStyle::setMinScale(int32_t, int32_t) {}

void ImportStyle::setMaxScale(int32_t, int32_t) {}

bool ImportStyle::equals(const ImportStyle& other) const
{
    return equalsBase(other);
}

std::unique_ptr<ImportStyle> ImportStyle::clone() const
{
    return std::unique_ptr<ImportStyle>(new ImportStyle(*this));
}

int32_t ImportStyle::modelScaleMin(int32_t drawer) const
{
    return modelScale(minScale(drawer));
}

int32_t ImportStyle::modelScaleMax(int32_t drawer) const
{
    return modelScale(maxScale(drawer));
}

std::u16string ImportStyle::describeBase() const
{
    // A style without meaning describes as empty; with meaning 3 and no name, the result is
    // "{DataMeaning:3} {DefaultStyle} ".
    if (meaningValue == MeaningNone)
        return {};
    std::u16string text = u"{DataMeaning:" + number(meaningValue) + u"} ";
    if (name.empty())
        return text + u"{DefaultStyle} ";
    return text + u"{DistinctStyle:" + name + u"} {Model:" + number(index) + u"} ";
}

void ImportStyle::resetKeepingIdentity()
{
    // reset clears both the name and the index, so they are saved before it runs and put back
    // after it.
    std::u16string keptName = name;
    uint16_t keptIndex = index;
    reset();
    name = std::move(keptName);
    index = keptIndex;
}

void ImportStyle::writeXmlBase(zarn::XPathNode& node) const
{
    node.addAttribute(u"index", number(index));
    // The distinct_style child is written only for a nonzero index.
    if (index != 0)
        zarn::addTextChild(node, u"distinct_style", name);
}

void ImportStyle::readXmlIndex(const zarn::XPathNode& node)
{
    // The index is taken from the first attribute, whatever its name, and truncated to 16 bits, so
    // 70000 becomes 4464.
    if (node.attributeCount() > 0)
        index = static_cast<uint16_t>(zarn::parseInt(node.attributeValue(0)));
}

bool ImportStyle::equalsBase(const ImportStyle& other) const
{
    // typeid makes styles of different kinds unequal even when their meaning, name and index
    // agree.
    return typeid(*this) == typeid(other) && meaningValue == other.meaningValue &&
           name == other.name && index == other.index;
}

void ImportStyle::writeDrawerXml(zarn::XPathNode& node, int32_t drawer, int32_t min, int32_t max,
                                 const std::u16string& props)
{
    zarn::XPathNode element = node.addChild(u"drawer");
    element.addAttribute(u"type", zarn::printValueWide(tuples::type, drawer));
    // Limits at their defaults, 0 and scaleNoLimit, are left out; readDrawerXml restores those
    // defaults when an attribute is absent.
    if (min != 0)
        element.addAttribute(u"scale_min", number(min));
    if (max != scaleNoLimit)
        element.addAttribute(u"scale_max", number(max));
    zarn::addTextChild(element, u"props", props);
}

int32_t ImportStyle::readDrawerXml(const zarn::XPathNode& drawerNode, int32_t& min, int32_t& max,
                                   std::u16string& props)
{
    int32_t count = drawerNode.attributeCount();
    // Without attributes the result is 0, and min, max and props are left as the caller passed
    // them.
    if (count == 0)
        return 0;
    int32_t drawer = zarn::parseValue(tuples::type, drawerNode.attributeValue(0), false);
    min = 0;
    max = scaleNoLimit;
    // The first attribute is the drawer type, so the loop starts at 1 and ignores any names other
    // than the two limits.
    for (int32_t i = 1; i < count; ++i) {
        std::u16string attribute = drawerNode.attributeName(i);
        if (attribute == u"scale_min")
            min = zarn::parseInt(drawerNode.attributeValue(i));
        else if (attribute == u"scale_max")
            max = zarn::parseInt(drawerNode.attributeValue(i));
    }
    props = zarn::childText(drawerNode, u"props");
    return drawer;
}

std::unique_ptr<ImportStyle> createImportStyle(int32_t meaning, std::u16string_view distinctName,
                                               uint16_t modelIndex)
{
    std::unique_ptr<ImportStyle> style;
    switch (meaning) {
    case MeaningIcon:
        style = std::make_unique<ImportStyleIcon>();
        break;
    case MeaningLine:
        style = std::make_unique<ImportStyleLine>();
        break;
    case MeaningArea:
        style = std::make_unique<ImportStyleArea>();
        break;
    case MeaningText:
        style = std::make_unique<ImportStyleText>();
        break;
    case MeaningMark:
        style = std::make_unique<ImportStyleMark>();
        break;
    default:
        style = std::make_unique<ImportStyle>();
        break;
    }
    style->setProperty(DrawerStyle, PropDistinctName, distinctName);
    style->setModelIndex(modelIndex);
    return style;
}

std::unique_ptr<ImportStyle> cloneImportStyle(const ImportStyle& style, uint16_t modelIndex)
{
    std::unique_ptr<ImportStyle> copy = style.clone();
    // keepModelIndex leaves the clone with the source's index.
    if (modelIndex != keepModelIndex)
        copy->setModelIndex(modelIndex);
    return copy;
}

const ImportStyle& noKindStyle()
{
    // One static instance, built on first use, serves every caller.
    static const ImportStyle style;
    return style;
}

int32_t modelScale(int32_t value)
{
    if (value == 0 || value == scaleNoLimit)
        return value;
    // Other values are scaled by 0.29 and rounded half up, so 1000 gives 290 and 10 gives 3.
    return static_cast<int32_t>(std::floor(static_cast<double>(value) * 0.29 + 0.5));
}

}  // namespace styles

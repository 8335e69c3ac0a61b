/*
 * Stores and converts an icon style, which has two independent drawers, DrawerIcon for the picture
 * and DrawerText for its label, each with its own scale range, plus the name of the source picture
 * the icon is made from. Every read first calls resetKeepingIdentity, so fields the input leaves
 * out fall back to their defaults while the distinct name and model index stay. readBinary and
 * writeBinary must keep the same field order, and writeBinary and writeXml both drop the folders
 * from the icon props text. Any drawer argument other than the two named drawers is refused or
 * answered with defaults.
 */
#include "styles/ImportStyleIcon.h"

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "styles/BinaryFields.h"
#include "styles/ImportStyleSingle.h"
#include "zarn/XPathNode.h"

namespace styles {

namespace {

// The keys and property codes listed in the icon part of describe().
const DescribeToken iconTokens[] = {
    {u"IconScaleInit", PropScaleInit},
    {u"IconScaleMin", PropScaleMin},
    {u"IconShrink", PropShrink},
    {u"IconPixmap", PropPixmap},
};

const char16_t defaultPicture[] = u"select_image";

}  // namespace

ImportStyleIcon::ImportStyleIcon() : ImportStyle(MeaningIcon), original(defaultPicture)
{
    icon.setDefaults(DrawerIcon);
    text.setDefaults(DrawerText);
}

DrawerProps* ImportStyleIcon::drawerProps(int32_t drawer)
{
    if (drawer == DrawerIcon)
        return &icon;
    if (drawer == DrawerText)
        return &text;
    return nullptr;
}

// Reuses the non-const lookup; that lookup only picks a member and changes nothing.
const DrawerProps* ImportStyleIcon::drawerProps(int32_t drawer) const
{
    return const_cast<ImportStyleIcon*>(this)->drawerProps(drawer);
}

// The caller has already read the distinct name; the fields below follow the order of writeBinary.
void ImportStyleIcon::readBinary(filedriver::FileDriver& stream)
{
    resetKeepingIdentity();
    original = readUtf8Field(stream);
    iconMin = readI32Field(stream);
    iconMax = readI32Field(stream);
    icon.setText(DrawerIcon, readUtf8Field(stream));
    textMin = readI32Field(stream);
    textMax = readI32Field(stream);
    text.setText(DrawerText, readUtf8Field(stream));
}

void ImportStyleIcon::readXml(const zarn::XPathNode& node)
{
    resetKeepingIdentity();
    readXmlIndex(node);
    // Without this child the source picture keeps the default set by the reset.
    zarn::XPathNode picture = node.first(u"pixmap_original");
    if (picture)
        original = picture.text();
    // Drawer children of any other type are skipped. A second child of the same type overwrites
    // the first. A child without scale_max gets 2147483647, not 200000.
    for (const zarn::XPathNode& element : node.select(u"drawer")) {
        int32_t min = 0;
        int32_t max = 0;
        std::u16string props;
        int32_t drawer = readDrawerXml(element, min, max, props);
        if (drawer == DrawerIcon) {
            iconMin = min;
            iconMax = max;
        } else if (drawer == DrawerText) {
            textMin = min;
            textMax = max;
        } else {
            // Skipping here also keeps the null from drawerProps from being dereferenced.
            continue;
        }
        drawerProps(drawer)->setText(drawer, props);
    }
}

void ImportStyleIcon::writeBinary(filedriver::FileDriver& stream) const
{
    // Writes the distinct name first, as readBinary's caller expects.
    ImportStyle::writeBinary(stream);
    stream.writeUtf8(original, 0);
    // The cast keeps the bit pattern of the signed value.
    stream.writeU32(static_cast<uint32_t>(iconMin));
    stream.writeU32(static_cast<uint32_t>(iconMax));
    // The folders are dropped from the icon props text, so reading the result back gives only the
    // file name.
    stream.writeUtf8(iconPropsTextWithoutFolders(icon), 0);
    stream.writeU32(static_cast<uint32_t>(textMin));
    stream.writeU32(static_cast<uint32_t>(textMax));
    stream.writeUtf8(text.text(DrawerText), 0);
}

void ImportStyleIcon::writeXml(zarn::XPathNode& node) const
{
    writeXmlBase(node);
    zarn::addTextChild(node, u"pixmap_original", original);
    writeDrawerXml(node, DrawerIcon, iconMin, iconMax, iconPropsTextWithoutFolders(icon));
    writeDrawerXml(node, DrawerText, textMin, textMax, text.text(DrawerText));
}

bool ImportStyleIcon::isValid() const
{
    // Both ranges must be ordered, and the source picture must also be found by existsAnywhere.
    return iconMax >= iconMin && textMax >= textMin && filedriver::existsAnywhere(original, false);
}

void ImportStyleIcon::reset()
{
    // The base reset also clears the distinct name and the model index.
    ImportStyle::reset();
    icon.setDefaults(DrawerIcon);
    text.setDefaults(DrawerText);
    original = defaultPicture;
    iconMin = textMin = scaleDefaultMin;
    iconMax = textMax = scaleDefaultMax;
}

std::u16string ImportStyleIcon::describe() const
{
    // The picture token comes before the icon tokens, for example "{OriginalPixmap:select_image}
    // ", and the text tokens come last.
    return describeBase() + u"{OriginalPixmap:" + original + u"} " +
           describeTokens(icon, iconTokens, sizeof iconTokens / sizeof iconTokens[0]) +
           describeTokens(text, textDrawerTokens, textDrawerTokenCount);
}

bool ImportStyleIcon::setPropsText(int32_t drawer, std::u16string_view value)
{
    DrawerProps* props = drawerProps(drawer);
    if (!props)
        return false;
    props->setText(drawer, value);
    return true;
}

bool ImportStyleIcon::setProperty(int32_t drawer, int32_t code, std::u16string_view value)
{
    // The distinct name and the source picture are set for any drawer argument; the base is always
    // given DrawerStyle.
    if (code == PropDistinctName)
        return ImportStyle::setProperty(DrawerStyle, code, value);
    if (code == PropOriginalPixmap) {
        original = value;
        return true;
    }
    DrawerProps* props = drawerProps(drawer);
    // False for any drawer other than the two, or when the props reject the code.
    return props && props->setProperty(code, value);
}

std::u16string ImportStyleIcon::propsText(int32_t drawer) const
{
    const DrawerProps* props = drawerProps(drawer);
    return props ? props->text(drawer) : std::u16string();
}

std::u16string ImportStyleIcon::getProperty(int32_t drawer, int32_t code) const
{
    if (code == PropOriginalPixmap)
        return original;
    const DrawerProps* props = drawerProps(drawer);
    if (props)
        return props->property(code);
    // Reached only for other drawers, for example the distinct name asked with DrawerStyle.
    return ImportStyle::getProperty(drawer, code);
}

int32_t ImportStyleIcon::minScale(int32_t drawer) const
{
    if (drawer == DrawerIcon)
        return iconMin;
    if (drawer == DrawerText)
        return textMin;
    // Other drawers get the default range, not the stored values.
    return scaleDefaultMin;
}

int32_t ImportStyleIcon::maxScale(int32_t drawer) const
{
    if (drawer == DrawerIcon)
        return iconMax;
    if (drawer == DrawerText)
        return textMax;
    return scaleDefaultMax;
}

void ImportStyleIcon::setMinScale(int32_t drawer, int32_t value)
{
    if (drawer == DrawerIcon)
        iconMin = value;
    else if (drawer == DrawerText)
        textMin = value;
}

void ImportStyleIcon::setMaxScale(int32_t drawer, int32_t value)
{
    if (drawer == DrawerIcon)
        iconMax = value;
    else if (drawer == DrawerText)
        textMax = value;
}

bool ImportStyleIcon::equals(const ImportStyle& other) const
{
    if (!equalsBase(other))
        return false;
    // equalsBase has already checked that both are of the same class, and the cast relies on that.
    const auto& style = static_cast<const ImportStyleIcon&>(other);
    return icon == style.icon && text == style.text && original == style.original &&
           iconMin == style.iconMin && iconMax == style.iconMax && textMin == style.textMin &&
           textMax == style.textMax;
}

std::unique_ptr<ImportStyle> ImportStyleIcon::clone() const
{
    // The copy constructor is protected, so the copy is made here with new rather than
    // std::make_unique.
    return std::unique_ptr<ImportStyle>(new ImportStyleIcon(*this));
}

}  // namespace styles

/*
 * Adds to the single-drawer text style a label that is set and read through property code 32,
 * cleared on reset and compared in equals.
 */
#include "styles/ImportStyleText.h"

namespace styles {

ImportStyleText::ImportStyleText()
    : ImportStyleSingle(MeaningText, DrawerText, textDrawerTokens, textDrawerTokenCount)
{
}

void ImportStyleText::reset()
{
    ImportStyleSingle::reset();
    labelText.clear();
}

std::u16string ImportStyleText::describe() const
{
    // The label token sits between the base tokens and the drawer tokens.
    return describeBase() + u"{TextLabel:" + labelText + u"} " + describeDrawer();
}

bool ImportStyleText::setProperty(int32_t drawer, int32_t code, std::u16string_view value)
{
    // The label is accepted for any drawer argument.
    if (code != PropTextLabel)
        return ImportStyleSingle::setProperty(drawer, code, value);
    labelText = value;
    return true;
}

std::u16string ImportStyleText::getProperty(int32_t drawer, int32_t code) const
{
    if (code == PropTextLabel)
        return labelText;
    return ImportStyleSingle::getProperty(drawer, code);
}

bool ImportStyleText::equals(const ImportStyle& other) const
{
    return ImportStyleSingle::equals(other) &&
           labelText == static_cast<const ImportStyleText&>(other).labelText;
}

std::unique_ptr<ImportStyle> ImportStyleText::clone() const
{
    return std::unique_ptr<ImportStyle>(new ImportStyleText(*this));
}

}  // namespace styles

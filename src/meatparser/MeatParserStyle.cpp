// The style handling of the parser base. Kept apart from MeatParser.cpp so
// that programs using only parsers without geometry (CSV) do not need the
// style classes.
#include "meatparser/MeatParser.h"

#include "styles/ImportStyle.h"

namespace meatparser {

void MeatParser::setKind(int32_t kind, uint16_t modelIndex)
{
    switch (kind) {
    case ParserKindIcon:
    case ParserKindLine:
    case ParserKindArea:
    case ParserKindText:
        kinds_ |= static_cast<uint32_t>(kind);
        if (style_ && style_->meaning() == kind && style_->modelIndex() == modelIndex)
            return;
        style_ = styles::createImportStyle(kind, std::u16string_view(), modelIndex);
        return;
    default:
        style_.reset();
        return;
    }
}

const styles::ImportStyle& MeatParser::recordStyle() const
{
    return style_ ? *style_ : styles::noKindStyle();
}

}  // namespace meatparser

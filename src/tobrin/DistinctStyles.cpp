/*
 * Resets a style list to a single default style of one meaning, then adds one icon style per
 * distinct value, whose source picture is named after the value.
 */
#include "tobrin/DistinctStyles.h"

#include "styles/ImportStyle.h"
#include "styles/StyleList.h"

namespace tobrin {

namespace {
// Style property code of an icon style's source picture.
constexpr int32_t codeOriginalPixmap = 31;
}  // namespace

void resetStyles(styles::StyleList& list, int32_t meaning, bool& complete) {
    list.clear();
    list.addStyle(meaning, u"");
    complete = false;
}

void addValueStyles(styles::StyleList& list, const std::set<std::u16string>& found, int32_t limit,
                    int32_t meaning, bool& complete) {
    // With limit 3 and four values found, three styles are made and complete stays false from
    // resetStyles; with two values found, complete turns true and both get a style.
    size_t make = size_t(limit);
    if (make >= found.size()) {
        complete = true;
        make = found.size();
    }
    for (const std::u16string& value : found) {
        if (make-- == 0) break;
        styles::ImportStyle* style = list.addStyle(meaning, value);
        style->setProperty(0, codeOriginalPixmap, u"style_" + value + u".png");
    }
}

}  // namespace tobrin

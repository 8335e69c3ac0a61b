#pragma once
// One icon style per distinct value, as the table and GIS connections build
// them for a column: the list is reset to a default style of the meaning;
// `found` holds up to limit + 1 values (so that a cut can be seen); at most
// `limit` of them get a style, in set order, whose source picture is
// "style_<value>.png"; complete tells whether every value got one.
#include <cstdint>
#include <set>
#include <string>

namespace styles {
class StyleList;
}

namespace tobrin {

void resetStyles(styles::StyleList& list, int32_t meaning, bool& complete);
void addValueStyles(styles::StyleList& list, const std::set<std::u16string>& found, int32_t limit,
                    int32_t meaning, bool& complete);

}  // namespace tobrin

#pragma once
// The ordered styles of one import and the map from distinct name to style.
// Entry 0 is the default style (empty distinct name, model index 0); the
// other entries are numbered by their position when they are added.
//
// The list owns its styles. Pointers it hands out stay valid until the entry
// is replaced (addStyle with a new meaning for the default, addStyleCopy of a
// known name) or removed (clear, assign).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "styles/ImportStyle.h"

namespace styles {

class StyleList {
public:
    // One plain default style of no kind. Copies (moves too) copy every
    // style, so a list always has its entry 0.
    StyleList();
    StyleList(const StyleList& other);
    StyleList& operator=(const StyleList& other);
    ~StyleList() = default;

    // With a name: the style registered under it, else a new style of the
    // meaning with model index = count, appended and registered. Without a
    // name: entry 0, first replaced by a new style of the meaning when its
    // meaning differs.
    ImportStyle* addStyle(int32_t meaning, std::u16string_view name);
    // The style registered under the name, or entry 0.
    ImportStyle* findStyle(std::u16string_view name) const;
    // A copy under the style's distinct name: appended with index = count
    // for a new name, replacing the entry (keeping its index) for a known
    // one, replacing entry 0 (index 0) for an empty one.
    ImportStyle* addStyleCopy(const ImportStyle& style);
    // Entry 0 is reset and kept; every other style is removed.
    void clear();
    // Copies of the other list's styles with their model indexes.
    void assign(const StyleList& other);

    size_t count() const { return styles.size(); }
    ImportStyle* at(size_t i) const { return styles[i].get(); }
    ImportStyle* defaultStyle() const { return styles.front().get(); }

    // Every style equal (ImportStyle::equals) and in the same order.
    bool equals(const StyleList& other) const;

private:
    void replace(size_t position, std::unique_ptr<ImportStyle> style);

    // Hashes and compares names as views, so that a lookup makes no string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>()(name); }
    };

    std::vector<std::unique_ptr<ImportStyle>> styles;
    std::unordered_map<std::u16string, ImportStyle*, NameHash, std::equal_to<>> byName;
};

}  // namespace styles

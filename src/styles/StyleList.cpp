/*
 * Keeps an import's styles as owned pointers in a vector, with entry 0 as the default style, plus
 * a map from distinct name to style pointer. addStyle and addStyleCopy return, append or replace
 * entries. Every replacement goes through replace, which repoints the map before the old style is
 * destroyed. Copying rebuilds both containers from clones, so two lists never share a style
 * object.
 */
#include "styles/StyleList.h"

namespace styles {

StyleList::StyleList()
{
    // Entry 0 exists from construction on; the front() calls in findStyle, defaultStyle and the
    // empty-name paths rely on it.
    styles.push_back(createImportStyle(MeaningNone, u"", 0));
}

StyleList::StyleList(const StyleList& other)
{
    assign(other);
}

StyleList& StyleList::operator=(const StyleList& other)
{
    // Skipped on self-assignment because assign empties this list before it reads the other one.
    if (this != &other)
        assign(other);
    return *this;
}

ImportStyle* StyleList::addStyle(int32_t meaning, std::u16string_view name)
{
    if (name.empty()) {
        if (styles.front()->meaning() != meaning)
            replace(0, createImportStyle(meaning, u"", 0));
        return styles.front().get();
    }
    std::u16string key(name);
    auto found = byName.find(key);
    if (found != byName.end())
        return found->second;
    // The new model index is the position the style takes: with entries 0 and 1 present, it gets
    // index 2.
    styles.push_back(createImportStyle(meaning, name, static_cast<uint16_t>(styles.size())));
    ImportStyle* style = styles.back().get();
    byName.emplace(std::move(key), style);
    return style;
}

ImportStyle* StyleList::findStyle(std::u16string_view name) const
{
    auto found = byName.find(name);
    return found != byName.end() ? found->second : styles.front().get();
}

ImportStyle* StyleList::addStyleCopy(const ImportStyle& style)
{
    std::u16string name = style.getProperty(DrawerStyle, PropDistinctName);
    if (name.empty()) {
        replace(0, cloneImportStyle(style, 0));
        return styles.front().get();
    }
    auto found = byName.find(name);
    if (found == byName.end()) {
        styles.push_back(cloneImportStyle(style, static_cast<uint16_t>(styles.size())));
        ImportStyle* copy = styles.back().get();
        byName.emplace(std::move(name), copy);
        return copy;
    }
    // The registered pointer is searched in the vector to find its position. The clone keeps the
    // old model index, so the numbering of the other entries does not change.
    for (size_t i = 0; i < styles.size(); ++i) {
        if (styles[i].get() == found->second) {
            replace(i, cloneImportStyle(style, found->second->modelIndex()));
            return styles[i].get();
        }
    }
    return found->second;
}

void StyleList::clear()
{
    styles.resize(1);
    styles.front()->reset();
    byName.clear();
}

void StyleList::assign(const StyleList& other)
{
    byName.clear();
    styles.clear();
    for (const auto& style : other.styles) {
        styles.push_back(cloneImportStyle(*style));
        const std::u16string& name = styles.back()->distinctName();
        if (!name.empty())
            byName.emplace(name, styles.back().get());
    }
    if (styles.empty())
        styles.push_back(createImportStyle(MeaningNone, u"", 0));
}

bool StyleList::equals(const StyleList& other) const
{
    if (styles.size() != other.styles.size())
        return false;
    for (size_t i = 0; i < styles.size(); ++i)
        if (!styles[i]->equals(*other.styles[i]))
            return false;
    return true;
}

void StyleList::replace(size_t position, std::unique_ptr<ImportStyle> style)
{
    ImportStyle* old = styles[position].get();
    for (auto& entry : byName)
        if (entry.second == old)
            entry.second = style.get();
    styles[position] = std::move(style);
}

}  // namespace styles

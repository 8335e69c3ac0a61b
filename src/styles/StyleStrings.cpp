/*
 * Interns strings: a string's number is its position in the vector, and the map finds the number
 * of an equal string, so text(add(s)) gives s back.
 */
#include "styles/StyleStrings.h"

namespace styles {

int32_t StringPool::add(std::u16string_view text)
{
    std::u16string key(text);
    auto found = numbers.find(key);
    if (found != numbers.end())
        return found->second;
    int32_t id = static_cast<int32_t>(strings.size());
    strings.push_back(key);
    numbers.emplace(std::move(key), id);
    return id;
}

const std::u16string& StringPool::text(int32_t id) const
{
    // Static, so the reference returned for a bad number stays valid.
    static const std::u16string none;
    if (id < 0 || static_cast<size_t>(id) >= strings.size())
        return none;
    return strings[static_cast<size_t>(id)];
}

StringPool& styleStrings()
{
    static StringPool pool;
    return pool;
}

}  // namespace styles

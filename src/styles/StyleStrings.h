#pragma once
// The process-wide pool of interned wide strings that drawer properties refer
// to by number (font faces, font styles, file names, patterns). A string is
// stored once; adding an equal string again returns the number it already has.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace styles {

class StringPool {
public:
    // The number of the equal string in the pool, or of the string appended.
    int32_t add(std::u16string_view text);
    // The string of that number; "" for a number the pool does not hold.
    const std::u16string& text(int32_t id) const;
    size_t size() const { return strings.size(); }

private:
    std::vector<std::u16string> strings;
    std::unordered_map<std::u16string, int32_t> numbers;
};

// The pool shared by every drawer of the process.
StringPool& styleStrings();

}  // namespace styles

/*
 * Turns each line break in a value into one space, a CR LF pair counting as one break, so
 * "a\r\nb\rc\n" becomes "a b c "; text with neither character is returned untouched.
 */
#include "meatparser/LineBreaks.h"

namespace meatparser {

void flattenLineBreaks(std::u16string& text)
{
    if (text.find_first_of(u"\r\n") == std::u16string::npos)
        return;
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out.push_back(u' ');
            ++i;
        } else {
            out.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
        }
    }
    text.swap(out);
}

}  // namespace meatparser

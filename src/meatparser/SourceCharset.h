#pragma once
// SourceCharset: decodes the text of a source file in the character set its
// header names (the MIF "Charset" keyword, which also covers the MID):
//   "UTF-8"                         taken as it is;
//   "Neutral"                       UTF-8 when the text is valid UTF-8, else
//                                   Windows-1252 (what the "Neutral" files of
//                                   Western Windows machines hold);
//   "WindowsLatin1", "ISO8859_2", "CodePage437", ... in that code page
//                                   (TextDecoder, CodePage.h);
//   any other name                  taken as UTF-8; setName says it is unknown.
// Bytes that cannot be decoded become "?".
#include <memory>
#include <string>
#include <string_view>

namespace meatparser {

class TextDecoder;

class SourceCharset {
public:
    SourceCharset();
    ~SourceCharset();
    SourceCharset(const SourceCharset&) = delete;
    SourceCharset& operator=(const SourceCharset&) = delete;

    // Chooses the decoding for the character set name; false when the name is
    // not known (the text is then taken as UTF-8).
    bool setName(std::string_view name);
    // The code page of the decoding ("UTF-8" for UTF-8 and unknown names,
    // "NEUTRAL" for the guessing "Neutral" set).
    const std::string& decoding() const { return codePage; }

    std::u16string decode(std::string_view bytes);
    // The same into out (emptied first), reusing its memory.
    void decode(std::string_view bytes, std::u16string& out);

    // Whether the bytes are well-formed UTF-8.
    static bool validUtf8(std::string_view bytes);

private:
    std::string codePage;
    std::unique_ptr<TextDecoder> decoder;  // null for UTF-8
};

}  // namespace meatparser

#pragma once
// Texts of dBase tables in their code pages. A table names its code page in
// a ".cpg" companion file or, failing that, in the language-driver byte of
// its header; a table that names none is read as UTF-8.
//
// TextDecoder turns the bytes of one value into a wide string, up to the
// first NUL byte:
//   UTF-8          sequences of two and three bytes give one character;
//                  sequences of four to six bytes give "?"; a byte that
//                  cannot begin a sequence, or a sequence broken by a byte
//                  that cannot continue it (or by the end of the value),
//                  gives "?" and decoding goes on at the byte that broke it;
//   a single-byte  every byte through a table built once with iconv; a byte
//   code page      the code page leaves undefined gives "?";
//   others         iconv (the East Asian double-byte code pages); a byte
//                  iconv cannot take gives "?" and is skipped.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace meatparser {

class TextDecoder {
public:
    // An iconv code page name; "UTF-8" (or a name iconv does not know)
    // gives the UTF-8 decoder.
    explicit TextDecoder(const std::string& codePage = "UTF-8");
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // The code page in use ("UTF-8" when the name was not usable).
    const std::string& codePage() const { return name; }
    std::u16string decode(std::string_view bytes) const;

private:
    struct Converter;
    std::string name;
    bool utf8 = true;
    bool singleByte = false;
    char16_t table[256] = {};
    std::unique_ptr<Converter> converter;
};

// The code page of a dBase language-driver byte, or "" for a byte that
// names none.
std::string codePageOfLanguageDriver(int languageDriver);

// The iconv name of the code page a ".cpg" file names ("UTF-8", "CP1252",
// "1251", "ISO-8859-2", "ISO 88591"...), or "" when the text names none that
// this system can decode.
std::string codePageOfCpg(std::string_view cpgText);

// Decodes UTF-8 as TextDecoder does (up to the first NUL byte).
std::u16string decodeUtf8(std::string_view bytes);

}  // namespace meatparser

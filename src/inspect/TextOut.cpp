/*
 * Holds TextOut's number and text writers. Each appends to the block without checking its size, so
 * only a string append or flush hands the block to the stream.
 */
#include "inspect/TextOut.h"

#include <charconv>

#include "zarn/text.h"

namespace inspect {

void TextOut::degrees(int32_t units)
{
    char buffer[40];
    // to_chars with a double and no precision gives the shortest form that reads back exactly; for
    // example, 1800000 units give 0.5.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, units / 3600000.0);
    block.append(buffer, result.ptr);
}

void TextOut::integer(int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    block.append(buffer, result.ptr);
}

void TextOut::jsonString(std::u16string_view text)
{
    static const char hex[] = "0123456789abcdef";
    block.push_back('"');
    for (char c : zarn::toNarrow(text)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            block.push_back('\\');
            block.push_back(c);
        } else if (u < 0x20) {
            switch (c) {
            case '\n': block += "\\n"; break;
            case '\r': block += "\\r"; break;
            case '\t': block += "\\t"; break;
            default:
                block += "\\u00";
                block.push_back(hex[u >> 4]);
                block.push_back(hex[u & 15]);
            }
        } else {
            block.push_back(c);
        }
    }
    block.push_back('"');
}

void TextOut::csvField(std::u16string_view text)
{
    std::string value = zarn::toNarrow(text);
    // A field without a comma, quote, CR or LF is written bare.
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        block += value;
        return;
    }
    block.push_back('"');
    for (char c : value) {
        if (c == '"')
            block.push_back('"');
        block.push_back(c);
    }
    block.push_back('"');
}

void TextOut::flush()
{
    // Writes the whole block at once, then empties it for the next appends.
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    block.clear();
}

}  // namespace inspect

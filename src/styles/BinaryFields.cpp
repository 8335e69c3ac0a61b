/*
 * Bounds-checked readers for fixed-size fields, zero-terminated texts and skips over a FileDriver
 * stream. Each one checks the bytes that remain before it touches the stream, so a short file
 * raises a zarn exception instead of yielding data past the end.
 */
#include "styles/BinaryFields.h"

#include "filedriver/FileDriver.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace styles {

namespace {

// Compares count with the bytes left instead of adding it to position, so a large count cannot
// overflow; for size 10 and position 8, a count of 4 exceeds the 2 bytes left and throws.
void need(filedriver::FileDriver& stream, int32_t count)
{
    int32_t position = stream.tell();
    if (position < 0 || count > stream.size() - position)
        ZARN_THROW("unexpected end of file at position %d", position);
}

}  // namespace

uint8_t readU8Field(filedriver::FileDriver& stream)
{
    need(stream, 1);
    return stream.readU8();
}

uint16_t readU16Field(filedriver::FileDriver& stream)
{
    need(stream, 2);
    return stream.readU16();
}

uint32_t readU32Field(filedriver::FileDriver& stream)
{
    need(stream, 4);
    return stream.readU32();
}

int32_t readI32Field(filedriver::FileDriver& stream)
{
    // The four bytes are read as unsigned and then reinterpreted, so 0xFFFFFFFF becomes -1.
    return static_cast<int32_t>(readU32Field(stream));
}

std::u16string readUtf8Field(filedriver::FileDriver& stream)
{
    std::u16string text;
    int32_t size = stream.size();
    while (stream.tell() < size) {
        char16_t c = stream.readUtf8Char();
        if (stream.tell() > size)
            break;  // a sequence cut by the end of the file
        if (c == 0)
            return text;
        text.push_back(c);
    }
    ZARN_THROW("unexpected end of file in a text at position %d", stream.tell());
}

std::string readNarrowField(filedriver::FileDriver& stream)
{
    std::string text;
    int32_t size = stream.size();
    while (stream.tell() < size) {
        char c = static_cast<char>(stream.readU8());
        if (c == 0)
            return text;
        text.push_back(c);
    }
    ZARN_THROW("unexpected end of file in a text at position %d", stream.tell());
}

void skipField(filedriver::FileDriver& stream, int32_t count)
{
    need(stream, count);
    stream.seek(count, filedriver::FromCurrent);
}

}  // namespace styles

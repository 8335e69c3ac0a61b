#pragma once
// Checked reads of the compiled forms of styles and configurations. The file
// layer reads zero bytes past the end of a file; these readers instead throw
// zarn::exception "unexpected end of file" (after the thrown-exception
// record) when a field does not lie completely inside the stream, so that a
// truncated file is refused rather than read as zeros.
#include <cstdint>
#include <string>

namespace filedriver {
class FileDriver;
}

namespace styles {

uint8_t readU8Field(filedriver::FileDriver& stream);
uint16_t readU16Field(filedriver::FileDriver& stream);
uint32_t readU32Field(filedriver::FileDriver& stream);
int32_t readI32Field(filedriver::FileDriver& stream);
// UTF-8 characters up to a zero byte (consumed); a missing zero byte throws.
std::u16string readUtf8Field(filedriver::FileDriver& stream);
// Bytes up to a zero byte (consumed); a missing zero byte throws.
std::string readNarrowField(filedriver::FileDriver& stream);
// Skips count bytes that must lie inside the stream.
void skipField(filedriver::FileDriver& stream, int32_t count);

}  // namespace styles

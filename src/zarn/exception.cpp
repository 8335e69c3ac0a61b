/*
 * Builds the fixed 1024-byte message that what() returns: a generic text, a prefixed printf-style
 * message, or a copy of another exception's text, each written into a zero-filled buffer so it
 * stays terminated.
 */
#include "zarn/exception.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "zarn/format.h"

namespace zarn {

namespace {
constexpr char genericText[] = "quillmoor generic exception";
constexpr char prefix[] = "quillmoor exception: ";
}  // namespace

exception::exception()
{
    std::memset(text, 0, sizeof text);
    std::memcpy(text, genericText, sizeof genericText);
}

exception::exception(const char* format, ...)
{
    std::memset(text, 0, sizeof text);
    std::memcpy(text, prefix, sizeof prefix - 1);
    va_list args;
    va_start(args, format);
    std::string message = formatV(format, args);
    va_end(args);
    // Room leaves the final byte as the terminator, so a longer message is cut rather than
    // overrunning the buffer.
    size_t room = sizeof text - 1 - (sizeof prefix - 1);
    std::memcpy(text + sizeof prefix - 1, message.data(), std::min(room, message.size()));
}

exception::exception(const std::exception& other)
{
    std::memset(text, 0, sizeof text);
    const char* source = other.what();
    if (source)
        std::strncpy(text, source, sizeof text - 1);
}

}  // namespace zarn

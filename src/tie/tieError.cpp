/*
 * Formats the engine exception's printf-style message into its fixed buffer.
 */
#include "tie/tieError.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "zarn/format.h"

namespace tie {

tieError::tieError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = zarn::formatV(format, args);
    va_end(args);
    // Longer text is cut to 2000 characters, and the terminator is always written.
    size_t n = std::min(text.size(), sizeof(message) - 1);
    std::memcpy(message, text.data(), n);
    message[n] = 0;
}

}  // namespace tie

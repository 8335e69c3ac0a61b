#pragma once
// The engine's exception: a zarn::exception whose what() is the engine's own
// message (at most 2000 characters, without the "quillmoor exception: "
// prefix). Engine messages start with "class::method".
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace tie {

class tieError : public zarn::exception {
public:
    // printf-style (zarn/format.h: "%ls" takes a const char16_t*).
    explicit tieError(const char* format, ...);
    const char* what() const noexcept override { return message; }

private:
    char message[2001];
};

}  // namespace tie

// Logs "Exception thrown: <src/...>(<line>)", then throws tie::tieError.
#define TIE_THROW(...)                            \
    do {                                          \
        ::zarn::logThrow(__FILE__, __LINE__);     \
        throw ::tie::tieError(__VA_ARGS__);       \
    } while (0)

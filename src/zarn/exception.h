#pragma once
// The one exception class of the system. Its text is at most 1023 narrow
// characters; a formatted exception starts with "quillmoor exception: ".
#include <exception>

namespace zarn {

class exception : public std::exception {
public:
    exception();
    // printf-style (see format.h); the text is the prefix plus the message,
    // cut to 1023 characters.
    explicit exception(const char* format, ...);
    explicit exception(const std::exception& other);
    exception(const exception& other) = default;
    exception& operator=(const exception& other) = default;
    ~exception() override = default;

    const char* what() const noexcept override { return text; }

private:
    char text[1024];
};

}  // namespace zarn

#pragma once
// The process-wide log. Records are one line each: tag, local date and time,
// text. Before open() records go to standard error; after a failed open()
// they are dropped.
#include <cstdarg>
#include <cstdio>
#include <string>

namespace zarn {

class Logger {
public:
    static Logger& instance();

    // Opens (creating or emptying) the log file; null gives false.
    bool open(const char16_t* fileName);
    bool open(const std::u16string& fileName) { return open(fileName.c_str()); }

    // printf-style (see format.h). False when there is no stream.
    bool dump(const char* format, ...);
    bool error(const char* format, ...);
    bool warning(const char* format, ...);

    bool write(const char* tag, const char* format, va_list args);

    const std::u16string& fileName() const { return name; }

    ~Logger();

private:
    Logger();
    void closeStream();

    std::FILE* stream;
    std::u16string name;
};

inline Logger& logger() { return Logger::instance(); }

// The record written before a throw:
// "Exception thrown: <location>(<line>)".
void logThrow(const char* sourceFile, int line);

// The record written by a handler that caught: "<prefix><location>(<line>)
// message:'<text>'". Prefixes in use are the constants below.
void logCaught(const char* prefix, const char* sourceFile, int line, const char* text);

// The source location of a record: the source path from its "src/" component
// on, without extension ("src/import/Importer").
std::string sourceLocation(const char* sourceFile);

inline constexpr const char* caughtZarn = "Exception zarn::exception& ex caught: ";
inline constexpr const char* caughtStd = "Exception std::exception& ex caught: ";
inline constexpr const char* caughtStdE = "Exception std::exception& e caught: ";
inline constexpr const char* caughtUnhandled = "Exception unhandled caught: ";
inline constexpr const char* caughtAny = "Exception ... caught: ";

}  // namespace zarn

// Logs the throw record, then throws zarn::exception(format, ...).
#define ZARN_THROW(...)                                   \
    do {                                                  \
        ::zarn::logThrow(__FILE__, __LINE__);             \
        throw ::zarn::exception(__VA_ARGS__);             \
    } while (0)

// Logs a caught-exception record for the current source line.
#define ZARN_LOG_CAUGHT(prefix, text) ::zarn::logCaught((prefix), __FILE__, __LINE__, (text))

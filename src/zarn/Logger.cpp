/*
 * Formats each record, cuts overlong texts and prefixes the tag and the local date and time before
 * writing to the shared stream. The stream starts as standard error; open() swaps in a file, and
 * after a failed open write() returns false. logThrow() and logCaught() build their patterns from
 * sourceLocation().
 */
#include "zarn/Logger.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "zarn/format.h"
#include "zarn/text.h"

namespace zarn {

namespace {
// Texts are cut at this many UTF-16 units and marked with "...".
constexpr size_t recordLimit = 1019;
}  // namespace

Logger& Logger::instance()
{
    static Logger log;
    return log;
}

Logger::Logger() : stream(stderr) {}

Logger::~Logger()
{
    closeStream();
}

void Logger::closeStream()
{
    if (stream && stream != stderr)
        std::fclose(stream);
    stream = nullptr;
}

bool Logger::open(const char16_t* file)
{
    // The name is kept even when the open fails, or set empty for a null file, and the old stream
    // is closed first in every case.
    name = file ? file : u"";
    closeStream();
    if (!file)
        return false;
    stream = std::fopen(toNarrow(file).c_str(), "w");
    return stream != nullptr;
}

bool Logger::write(const char* tag, const char* format, va_list args)
{
    std::string text = formatV(format, args);
    // Cut by UTF-16 units as the record buffer counts them; ASCII needs no conversion.
    if (text.size() >= recordLimit) {
        // UTF-8 bytes are never fewer than UTF-16 units, so shorter texts skip the conversion;
        // 1500 bytes of two-byte letters are 750 units and stay whole.
        std::u16string wide = toWide(text);
        if (wide.size() >= recordLimit) {
            wide.resize(recordLimit);
            text = toNarrow(wide) + "...";
        }
    }
    if (text.empty() || text.back() != '\n')
        text += '\n';
    if (!stream)
        return false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // One record at a time, whichever thread writes it.
    flockfile(stream);
    // tm_year counts from 1900 and tm_mon from 0.
    std::fprintf(stream, "%s %04d/%02d/%02d %02d:%02d:%02d ", tag, local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    funlockfile(stream);
    return true;
}

bool Logger::dump(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = write("DMP", format, args);
    va_end(args);
    return ok;
}

bool Logger::error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = write("ERR", format, args);
    va_end(args);
    return ok;
}

bool Logger::warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = write("WRN", format, args);
    va_end(args);
    return ok;
}

std::string sourceLocation(const char* sourceFile)
{
    std::string path = sourceFile ? sourceFile : "";
    // For "/build/src/zarn/Logger.cpp" everything up to the last "/src/" goes, leaving
    // "src/zarn/Logger.cpp"; a path with no "/src/" that does not start with "src/" keeps only its
    // file name.
    size_t at = path.rfind("/src/");
    if (at != std::string::npos)
        path.erase(0, at + 1);
    else if (path.rfind("src/", 0) != 0) {
        size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos)
            path.erase(0, slash + 1);
    }
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    // A dot counts only after the last slash, so "src/a.b/c" keeps its directory dot, while
    // "src/zarn/Logger.cpp" becomes "src/zarn/Logger".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path;
}

void logThrow(const char* sourceFile, int line)
{
    std::string pattern = "Exception thrown: " + sourceLocation(sourceFile) + "(%d)\n";
    logger().error(pattern.c_str(), line);
}

void logCaught(const char* prefix, const char* sourceFile, int line, const char* text)
{
    // The location goes into the pattern as text, so a '%' in it is escaped.
    std::string location = sourceLocation(sourceFile);
    std::string escaped;
    for (char c : location) {
        if (c == '%')
            escaped += '%';
        escaped += c;
    }
    std::string pattern = std::string(prefix) + escaped + "(%d) message:'%hs'\n";
    logger().error(pattern.c_str(), line, text ? text : "");
}

}  // namespace zarn

/*
 * Gathers message()'s variadic arguments into a va_list and forwards them to the implementation's
 * messageV().
 */
#include "import/ProgressCallback.h"

namespace import {

void ProgressCallback::message(MessageKind kind, bool lineEnd, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    messageV(kind, lineEnd, format, args);
    va_end(args);
}

}  // namespace import

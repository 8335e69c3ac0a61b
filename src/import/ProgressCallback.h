#pragma once
// The progress and message interface through which the import reports to the
// front end that drives it.
#include <cstdarg>

#include "zarn/Runner.h"

namespace import {

enum class MessageKind : int { Info = 1, Warning = 2, Error = 3, Result = 4, Step = 5 };

class ProgressCallback : public zarn::Runner {
public:
    virtual void resetSteps() = 0;
    // printf-style (see zarn/format.h); lineEnd asks for a line end after the text.
    void message(MessageKind kind, bool lineEnd, const char* format, ...);
    virtual void messageV(MessageKind kind, bool lineEnd, const char* format, va_list args) = 0;
};

}  // namespace import

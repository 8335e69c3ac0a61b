#pragma once
// The console front end of the progress interface: step lines, a bar of up to
// 74 dots that ends in "100%", and "Error: " / "Warning: " lines.
#include <cstdint>
#include <ostream>

#include "import/ProgressCallback.h"

namespace tobrin {

class ConsoleReporter : public import::ProgressCallback {
public:
    explicit ConsoleReporter(std::ostream& out);

    void start(int32_t total) override;
    bool setPosition(int32_t pos) override;
    bool refresh() override;
    void resetSteps() override;
    void messageV(import::MessageKind kind, bool lineEnd, const char* format,
                  va_list args) override;

    int32_t stepNumber() const { return steps; }
    int32_t dotsShown() const { return dots; }

private:
    // The positions that show as many dots as the bar shows, so that a
    // refresh among them has nothing to paint (empty when not known).
    void noteSteadyRange(int32_t target);
    void forgetSteadyRange();

    std::ostream& out;
    int32_t steps = 0;
    int32_t dots = 0;
    int64_t steadyFrom = 0;
    int64_t steadyTo = 0;
};

}  // namespace tobrin

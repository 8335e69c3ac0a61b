#include "console/ConsoleReporter.h"

#include <cmath>

#include "zarn/format.h"
#include "zarn/text.h"

namespace tobrin {

namespace {
constexpr int32_t barWidth = 74;
constexpr size_t messageLimit = 250;  // UTF-16 units, then "..."
constexpr const char* lineEnd = "\r\n";
}  // namespace

ConsoleReporter::ConsoleReporter(std::ostream& stream) : out(stream) {}

void ConsoleReporter::start(int32_t total)
{
    Runner::start(total);
    dots = 0;
    forgetSteadyRange();
}

bool ConsoleReporter::setPosition(int32_t newPosition)
{
    bool result = Runner::setPosition(newPosition);
    if (newPosition == -1) {
        out << zarn::format("100%%%s", lineEnd);
        out.flush();
        dots = 0;
        forgetSteadyRange();
    }
    return result;
}

bool ConsoleReporter::refresh()
{
    // Most calls come one record after the last and change no dot.
    if (pos >= steadyFrom && pos < steadyTo)
        return true;
    int32_t target = 0;
    if (tot != 0)
        target = static_cast<int32_t>(
            std::llround(static_cast<double>(static_cast<int64_t>(pos) * barWidth) / tot));
    while (dots < target) {
        out << '.';
        out.flush();
        ++dots;
    }
    while (dots > target) {
        out << "\b \b";
        out.flush();
        --dots;
    }
    noteSteadyRange(target);
    return true;
}

// The positions from 0 up that show `target` dots: pos * 74 / tot rounds to
// target, halves away from zero, so 2 * 74 * pos lies in
// [(2 target - 1) tot, (2 target + 1) tot). (The division above is exact
// enough that it never rounds across a half.)
void ConsoleReporter::noteSteadyRange(int32_t target)
{
    forgetSteadyRange();
    if (tot <= 0 || target < 0)
        return;
    const int64_t twice = 2 * static_cast<int64_t>(barWidth);
    auto firstAtLeast = [&](int64_t bound) {
        return bound <= 0 ? 0 : (bound + twice - 1) / twice;
    };
    steadyFrom = firstAtLeast((2 * static_cast<int64_t>(target) - 1) * tot);
    steadyTo = firstAtLeast((2 * static_cast<int64_t>(target) + 1) * tot);
}

void ConsoleReporter::forgetSteadyRange()
{
    steadyFrom = 0;
    steadyTo = 0;
}

void ConsoleReporter::resetSteps()
{
    steps = 0;
}

void ConsoleReporter::messageV(import::MessageKind kind, bool withLineEnd, const char* format,
                               va_list args)
{
    switch (kind) {
    case import::MessageKind::Warning:
        out << zarn::format("%sWarning: ", lineEnd);
        break;
    case import::MessageKind::Error:
        out << zarn::format("%sError: ", lineEnd);
        break;
    case import::MessageKind::Step:
        out << zarn::format("[Step %d] : ", ++steps);
        break;
    default:
        break;
    }
    std::string text = zarn::formatV(format, args);
    if (text.size() >= messageLimit) {
        std::u16string wide = zarn::toWide(text);
        if (wide.size() >= messageLimit) {
            wide.resize(messageLimit);
            text = zarn::toNarrow(wide) + "...";
        }
    }
    out << text;
    if (withLineEnd)
        out << lineEnd;
    out.flush();
}

}  // namespace tobrin

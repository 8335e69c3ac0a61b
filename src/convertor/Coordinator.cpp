/*
 * Converts two source numbers or texts backward through the step chain into a map position and, on
 * the text paths, writes that position as two texts. rebuild picks the TextFormatter that matches
 * the chain's last step. Each convert call checks the status and that formatter, lets the
 * formatter load the context, and then runBackward walks the steps from last to first and
 * range-checks the rounded result; finish adds the text writing. All calls share one context, so
 * each conversion overwrites the working values of the one before.
 */
#include "convertor/Coordinator.h"

#include <cmath>

#include "convertor/Context.h"
#include "convertor/Step.h"
#include "convertor/TextFormatter.h"

namespace convertor {

using convertor_private::Context;
using convertor_private::Step;
using convertor_private::TextFormatter;

Coordinator::Coordinator() = default;

Coordinator::~Coordinator() = default;

int Coordinator::typeCode() const
{
    return 3;
}

void Coordinator::rebuild()
{
    // The base rebuild replaces the chain and sets the status; the formatter is cleared before the
    // status check so that a failed build keeps none from the previous chain.
    PlanarProjector::rebuild();
    formatter_ = nullptr;
    if (status() == 0) {
        return;
    }
    // A nonzero status means the base built at least one step, so last is set here.
    formatter_ = TextFormatter::forStep(context().last->name());
    if (!formatter_) {
        // A chain whose last step has no formatter cannot take source values, so it counts as
        // unusable even though the base built it.
        setStatus(0);
    }
}

bool Coordinator::convertValues(double a, double b, std::u16string& textX, std::u16string& textY)
{
    textX.clear();
    textY.clear();
    if (status() == 0 || !formatter_ || !formatter_->loadValues(context(), a, b)) {
        return false;
    }
    return finish(textX, textY);
}

bool Coordinator::convertTexts(std::u16string_view sourceX, std::u16string_view sourceY,
                               std::u16string& textX, std::u16string& textY)
{
    textX.clear();
    textY.clear();
    if (status() == 0 || !formatter_ || !formatter_->loadTexts(context(), sourceX, sourceY)) {
        return false;
    }
    return finish(textX, textY);
}

bool Coordinator::convertTexts(std::u16string_view sourceX, std::u16string_view sourceY, Point& point)
{
    if (status() == 0 || !formatter_ || !formatter_->loadTexts(context(), sourceX, sourceY)) {
        return false;
    }
    return runBackward(point, context().last);
}

bool Coordinator::unreadable(std::u16string_view sourceX, std::u16string_view sourceY) const
{
    return status() != 0 && formatter_ && !formatter_->readsTexts(sourceX, sourceY);
}

bool Coordinator::convertValues(double a, double b, Point& point)
{
    if (status() == 0 || !formatter_) {
        return false;
    }
    // A last text step that reads numbers itself spares writing and
    // reading its texts.
    Context& c = context();
    if (c.outputKind == convertor_private::kindText && c.last->backwardNumbers(a, b)) {
        // The last step has already done its backward part, so the walk starts one step earlier.
        return runBackward(point, c.last->previous());
    }
    if (!formatter_->loadValues(c, a, b)) {
        return false;
    }
    return runBackward(point, c.last);
}

// Runs the chain backward from `from`; the position, if it lies within range.
bool Coordinator::runBackward(Point& point, Step* from)
{
    Context& c = context();
    for (Step* step = from; step; step = step->previous()) {
        step->backward();
    }
    // Radians to milliseconds of arc, rounded half up: 12.5 gives 13 and -12.5 gives -12.
    const double x = std::floor(c.x * convertor_private::msecPerRadian + 0.5);
    const double y = std::floor(c.y * convertor_private::msecPerRadian + 0.5);
    // Written so that a result that is no number fails as well.
    if (!(x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY)) {
        c.x = 0;
        c.y = 0;
        return false;
    }
    point = Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
}

// Writes the position as texts if it lies within range.
bool Coordinator::finish(std::u16string& textX, std::u16string& textY)
{
    Point p{0, 0};
    if (!runBackward(p, context().last)) {
        return false;
    }
    TextFormatter::writeResult(context().flags, p.x, p.y, textX, textY);
    return true;
}

}  // namespace convertor

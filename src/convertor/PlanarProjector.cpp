#include "convertor/PlanarProjector.h"

#include "convertor/Context.h"
#include "convertor/Recipe.h"
#include "convertor/Step.h"
#include "zarn/Logger.h"

namespace convertor {

using convertor_private::Context;
using convertor_private::roundHalfUp;
using convertor_private::Step;

namespace {

void destroyChain(Context& c)
{
    delete c.first;   // a step destroys its successors
    c.first = nullptr;
    c.last = nullptr;
    c.inputKind = 0;
    c.outputKind = 0;
}

}  // namespace

PlanarProjector::PlanarProjector() : context_(std::make_unique<Context>()) {}

PlanarProjector::~PlanarProjector()
{
    destroyChain(*context_);
}

int PlanarProjector::typeCode() const
{
    return 1;
}

uint32_t PlanarProjector::flags() const
{
    return context_->flags;
}

void PlanarProjector::toSource(Point& point)
{
    Context& c = *context_;
    c.x = point.x * convertor_private::radiansPerMsec;
    c.y = point.y * convertor_private::radiansPerMsec;
    for (Step* step = c.first; step; step = step->next()) {
        step->forward();
    }
    point.x = roundHalfUp(c.x);
    point.y = roundHalfUp(c.y);
}

void PlanarProjector::fromSource(Point& point)
{
    Context& c = *context_;
    c.x = point.x;
    c.y = point.y;
    for (Step* step = c.last; step; step = step->previous()) {
        step->backward();
    }
    point.x = roundHalfUp(c.x * convertor_private::msecPerRadian);
    point.y = roundHalfUp(c.y * convertor_private::msecPerRadian);
}

bool PlanarProjector::fromSourceChecked(double x, double y, Point& point)
{
    const double rx = std::floor(x + 0.5);
    const double ry = std::floor(y + 0.5);
    // Written so that a number that is no number fails as well.
    if (!(std::fabs(rx) <= 2147483647.0 && std::fabs(ry) <= 2147483647.0)) {
        return false;
    }
    Point p{static_cast<int32_t>(rx), static_cast<int32_t>(ry)};
    fromSource(p);
    const Context& c = *context_;
    // fromSource gives 2147483647 for a result that is no number.
    if (p.x < c.minX || p.x > c.maxX || p.y < c.minY || p.y > c.maxY) {
        return false;
    }
    point = p;
    return true;
}

void PlanarProjector::toSourcePoints(std::span<Point> points)
{
    for (Point& point : points) {
        toSource(point);
    }
}

void PlanarProjector::fromSourcePoints(std::span<Point> points)
{
    for (Point& point : points) {
        fromSource(point);
    }
}

void PlanarProjector::setRecipe(std::string_view recipe)
{
    if (recipe == recipe_) {
        return;
    }
    recipe_.assign(recipe);
    rebuild();
}

void PlanarProjector::setFlags(uint32_t mask, uint32_t value)
{
    Context& c = *context_;
    if ((c.flags & mask) == value) {
        return;
    }
    c.flags = (c.flags & ~mask) | value;
    rebuild();
}

// A step whose name is unknown, or which has no parameter list, makes the
// whole recipe unusable (status 0) rather than being skipped: a chain with a
// step left out would convert every point, silently and wrongly. The recipe
// text is kept so that the caller can report it; the warning names the step.
void PlanarProjector::rebuild()
{
    ++buildCount_;
    Context& c = *context_;
    destroyChain(c);
    status_ = 0;
    if (recipe_.empty()) {
        return;
    }
    for (std::size_t at = recipe_.find('['); at != std::string::npos;
         at = recipe_.find('[', at + 1)) {
        const char* problem = "";
        std::unique_ptr<Step> step = convertor_private::createStep(c, recipe_, at, problem);
        if (!step) {
            const std::size_t end = recipe_.find_first_of("[]", at + 1);
            const std::string text = recipe_.substr(at, end == std::string::npos ? end : end - at + 1);
            zarn::logger().warning("Coordinate recipe '%s' is unusable: step '%s' (%s)",
                                   recipe_.c_str(), text.c_str(), problem);
            destroyChain(c);
            return;
        }
        Step* added = step.release();
        if (c.last) {
            c.last->append(added);
        } else {
            c.first = added;
            c.inputKind = added->inputKind();
        }
        c.last = added;
    }
    if (!c.first) {
        recipe_.clear();
        return;
    }
    c.outputKind = c.last->outputKind();
    status_ = c.inputKind == convertor_private::kindGeographic &&
                      c.outputKind == convertor_private::kindPlanar
                  ? 3
                  : 1;
}

}  // namespace convertor

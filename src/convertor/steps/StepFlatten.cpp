/*
 * Equirectangular projection: forward scales longitude by k_ and latitude by the fixed radius;
 * backward scales them back.
 */
#include "convertor/steps/StepFlatten.h"

#include <cmath>

namespace convertor_private {

namespace {
constexpr double radius = 6380935.276;
}

StepFlatten::StepFlatten(Context& context, const Parameters& parameters) : Step(context)
{
    const double phiS = parameters.has(1) ? parameters.value[0] * radiansPerDegree : 0.0;
    k_ = std::cos(phiS) * radius;
    // Near a pole, or for NaN, k_ would be zero and backward would divide by it.
    if (!(k_ > 0.001)) {
        k_ = 0.001;
    }
}

void StepFlatten::forward()
{
    Context& c = context();
    c.x = k_ * c.x;
    c.y = radius * c.y;
}

void StepFlatten::backward()
{
    Context& c = context();
    c.x = c.x / k_;
    c.y = c.y * 1.56716838e-07;
}

}  // namespace convertor_private

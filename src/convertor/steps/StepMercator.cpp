/*
 * Spherical Mercator: forward scales the longitude difference from λ0 by 6378137 and gives y as
 * that radius times atanh(sin φ), written as half a log. Backward inverts with 2·atan(e^y) − π/2.
 */
#include "convertor/steps/StepMercator.h"

#include <cmath>

namespace convertor_private {

StepMercator::StepMercator(Context& context, const Parameters& parameters)
    : Step(context), lambda0_(parameters.has(1) ? parameters.value[0] * radiansPerDegree : 0.0)
{
}

void StepMercator::forward()
{
    Context& c = context();
    const double s = std::sin(c.y);
    c.x = (c.x - lambda0_) * 6378137;
    c.y = std::log((1 + s) / (1 - s)) * (6378137 * 0.5);
}

void StepMercator::backward()
{
    Context& c = context();
    c.x = c.x * 1.567855942887398e-07 + lambda0_;
    c.y = 2 * std::atan(std::exp(c.y * 1.567855942887398e-07)) - 1.5707963267949;
}

}  // namespace convertor_private

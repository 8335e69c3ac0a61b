/*
 * Miller cylindrical: x is the longitude difference from λ0 times the radius. y applies a
 * Mercator-like log-tan to 0.4 times the latitude; backward undoes it through 2.5·atan(exp) less a
 * constant.
 */
#include "convertor/steps/StepMiller.h"

#include <cmath>

namespace convertor_private {

StepMiller::StepMiller(Context& context, const Parameters& parameters)
    : Step(context), lambda0_(parameters.has(1) ? parameters.value[0] * radiansPerDegree : 0.0)
{
}

void StepMiller::forward()
{
    Context& c = context();
    c.x = (c.x - lambda0_) * 6380935.276;
    c.y = std::log(std::tan(0.4 * c.y + 0.78539816339745)) * 7976169.095;
}

void StepMiller::backward()
{
    Context& c = context();
    c.x = c.x * 1.56716838e-07 + lambda0_;
    c.y = 2.5 * std::atan(std::exp(c.y * 0.8 * 1.56716838e-07)) - 1.9634954084936;
}

}  // namespace convertor_private

/*
 * Pure scaling: forward divides radians by the radians in one millisecond of arc and backward
 * multiplies by it, so a round trip returns the input up to rounding.
 */
#include "convertor/steps/StepNull.h"

namespace convertor_private {

StepNull::StepNull(Context& context, const Parameters&) : Step(context) {}

void StepNull::forward()
{
    Context& c = context();
    c.x = c.x / 4.84813681109536e-09;
    c.y = c.y / 4.84813681109536e-09;
}

void StepNull::backward()
{
    Context& c = context();
    c.x = c.x * 4.84813681109536e-09;
    c.y = c.y * 4.84813681109536e-09;
}

}  // namespace convertor_private

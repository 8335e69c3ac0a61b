#include "convertor/steps/StepFormat.h"

#include <cmath>

#include "convertor/AngleText.h"

namespace convertor_private {

StepFormat::StepFormat(Context& context, const Parameters& parameters)
    : Step(context), code_(parameters.has(1) ? roundHalfUp(parameters.value[0]) : 0)
{
}

void StepFormat::forward()
{
    Context& c = context();
    const bool withSigns = (c.flags & 0x30) != 0x10;
    convertor::writeAngle(c.x, code_, withSigns, c.textX, textCapacity);
    convertor::writeAngle(c.y, code_, withSigns, c.textY, textCapacity);
}

void StepFormat::backward()
{
    Context& c = context();
    c.x = convertor::readAngle(c.textX, code_);
    c.y = convertor::readAngle(c.textY, code_);
}

}  // namespace convertor_private

namespace convertor_private {

namespace {

// What reading back "%.10f" of v gives: v rounded to ten decimals, for
// numbers whose text fits the step's 63 characters.
bool tenDecimals(double v, double& out)
{
    if (!(std::fabs(v) < 1e15)) {
        return false;
    }
    const double scaled = std::round(std::fabs(v) * 1e10);
    out = scaled / 1e10;
    // A "-" anywhere in the text makes the value negative, even "-0.0000000000".
    if (std::signbit(v)) {
        out = -out;
    }
    return true;
}

}  // namespace

bool StepFormat::backwardNumbers(double a, double b)
{
    if (code_ != 0 && code_ != 3) {
        return false;
    }
    double x, y;
    if (!tenDecimals(a, x) || !tenDecimals(b, y)) {
        return false;
    }
    const double factor = code_ == 0 ? radiansPerMsec : radiansPerDegree;
    Context& c = context();
    c.x = x * factor;
    c.y = y * factor;
    return true;
}

}  // namespace convertor_private

#include "convertor/steps/StepFormat.h"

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

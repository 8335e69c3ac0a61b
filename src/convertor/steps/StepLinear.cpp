/*
 * Affine transform of planar numbers with its exact inverse. The constructor keeps the six
 * coefficients and the determinant only when six are given and the matrix is invertible; otherwise
 * the identity set in the initialiser list stays.
 */
#include "convertor/steps/StepLinear.h"

namespace convertor_private {

StepLinear::StepLinear(Context& context, const Parameters& parameters)
    : Step(context), p1_(1), p2_(0), p3_(0), p4_(1), p5_(0), p6_(0), determinant_(1)
{
    if (!parameters.has(6)) {
        return;
    }
    const double* p = parameters.value;
    const double d = p[0] * p[3] - p[1] * p[2];
    if (d == 0) {
        return;   // a singular matrix cannot be inverted: keep the identity
    }
    p1_ = p[0];
    p2_ = p[1];
    p3_ = p[2];
    p4_ = p[3];
    p5_ = p[4];
    p6_ = p[5];
    determinant_ = d;
}

void StepLinear::forward()
{
    Context& c = context();
    const double x = c.x;
    const double y = c.y;
    c.x = p1_ * x + p3_ * y + p5_;
    c.y = p2_ * x + p4_ * y + p6_;
}

void StepLinear::backward()
{
    Context& c = context();
    const double x = c.x;
    const double y = c.y;
    // Inverse by Cramer's rule: remove the offset (p5, p6), then apply the adjugate divided by the
    // determinant. The determinant is never zero here.
    c.x = (p4_ * x - p3_ * y + p3_ * p6_ - p4_ * p5_) / determinant_;
    c.y = (p1_ * y - p2_ * x + p2_ * p5_ - p1_ * p6_) / determinant_;
}

}  // namespace convertor_private

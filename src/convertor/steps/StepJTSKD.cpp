/*
 * A fitted cubic stands in for the whole S-JTSK chain. Forward expands in a and b, the latitude
 * and longitude offsets in radians from a fixed centre, and yields negated plane coordinates.
 * Backward is a separate cubic in offsets of the plane from a fixed point, not an algebraic
 * inverse of the forward one. So a round trip does not return exactly to the start, and the two
 * directions have their own error limits.
 */
#include "convertor/steps/StepJTSKD.h"

namespace convertor_private {

StepJTSKD::StepJTSKD(Context& context, const Parameters&) : Step(context) {}

void StepJTSKD::forward()
{
    Context& c = context();
    const double a = c.y - 0.872664625997165;
    const double b = c.x - 0.261799387799149;
    const double a2 = a * a, ab = a * b, b2 = b * b;
    const double a3 = a2 * a, a2b = a2 * b, ab2 = a * b2, b3 = b2 * b;
    c.x = -703011.80672981 + 819970.8298 * a + 4073368.426 * b - 148.6196396 * a2 -
          4823419.229 * ab + 204078.0803 * b2 - 328411.3526 * a3 - 278819.6382 * a2b +
          309705.6767 * ab2 - 363194.2184 * b3;
    c.y = -1058147.1808238 + 6319441.502 * a - 528525.6088 * b + 43839.44368 * a2 +
          633221.3806 * ab + 1554573.839 * b2 + 858571.2462 * a3 + 819191.8307 * a2b -
          1676082.124 * ab2 - 67979.26987 * b3;
}

void StepJTSKD::backward()
{
    Context& c = context();
    // p and q are the plane coordinates negated and taken from a fixed point near the fit's
    // centre, so their powers stay small enough for the tiny coefficients below.
    const double p = -c.y - 1058000;
    const double q = -c.x - 703000;
    const double p2 = p * p, pq = p * q, q2 = q * q;
    const double p3 = p2 * p, p2q = p2 * q, pq2 = p * q2, q3 = q2 * q;
    c.x = 0.26179760853571 + 3.132696173e-08 * p - 2.414381916e-07 * q - 5.749563645e-15 * p2 +
          4.373811964e-14 * pq + 5.744129536e-15 * q2 + 7.971896239e-22 * p3 -
          8.454338658e-21 * p2q - 2.063959363e-21 * pq2 + 2.864273404e-21 * q3;
    c.y = 0.872687753930915 - 1.556210453e-07 * p - 2.019201752e-08 * q -
          4.012076054e-16 * p2 + 3.642810247e-15 * pq - 1.434624822e-14 * q2 +
          3.825543299e-22 * p3 + 9.259923216e-23 * p2q + 3.072013433e-21 * pq2 +
          1.094431153e-22 * q3;
}

}  // namespace convertor_private

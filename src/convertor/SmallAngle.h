#pragma once
// Sine and cosine of μ + δ from those of μ. The footpoint latitude differs
// from the rectifying one by a few thousandths of a radian, so its sine and
// cosine cost a few multiplications instead of a second call of sin and cos;
// the series are exact to double precision for |δ| up to 0.01. A larger δ
// (an ellipsoid far flatter than the Earth's) takes the direct way.
#include <cmath>

namespace convertor_private {

inline void sinCosOfSum(double mu, double sinMu, double cosMu, double delta, double& sinSum,
                        double& cosSum)
{
    if (!(std::fabs(delta) <= 0.01)) {
        sinSum = std::sin(mu + delta);
        cosSum = std::cos(mu + delta);
        return;
    }
    const double d2 = delta * delta;
    const double sd = delta * (1 - d2 * (1.0 / 6) * (1 - d2 * (1.0 / 20)));
    const double cd = 1 - d2 * 0.5 * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30)));
    sinSum = sinMu * cd + cosMu * sd;
    cosSum = cosMu * cd - sinMu * sd;
}

}  // namespace convertor_private

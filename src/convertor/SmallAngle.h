#pragma once
// Sine and cosine of μ + δ from those of μ, for a small δ (|δ| < 0.01): the
// footpoint latitude differs from the rectifying one by a few thousandths of
// a radian, so its sine and cosine cost a few multiplications instead of a
// second call of sincos. The series are exact to double precision there.

namespace convertor_private {

inline void sinCosOfSum(double sinMu, double cosMu, double delta, double& sinSum, double& cosSum)
{
    const double d2 = delta * delta;
    const double sd = delta * (1 - d2 * (1.0 / 6) * (1 - d2 * (1.0 / 20)));
    const double cd = 1 - d2 * 0.5 * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30)));
    sinSum = sinMu * cd + cosMu * sd;
    cosSum = cosMu * cd - sinMu * sd;
}

}  // namespace convertor_private

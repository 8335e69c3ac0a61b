/*
 * Spherical Albers equal-area conic between radians and planar metres. The constructor reduces the
 * radius and standard parallels to a few constants. Forward and backward then overwrite the
 * context's x and y in place using only those constants.
 */
#include "convertor/steps/StepAlbers.h"

#include <cmath>

namespace convertor_private {

StepAlbers::StepAlbers(Context& context, const Parameters& parameters) : Step(context)
{
    double r = 6380935.276, phi1 = 42.05, phi2 = 55.55, lambda0 = 10.15;
    if (parameters.has(4)) {
        r = parameters.value[0];
        phi1 = parameters.value[1];
        phi2 = parameters.value[2];
        lambda0 = parameters.value[3];
    }
    phi1 *= radiansPerDegree;
    phi2 *= radiansPerDegree;
    lambda0_ = lambda0 * radiansPerDegree;

    const double s1 = std::sin(phi1);
    const double s2 = std::sin(phi2);
    m_ = s1 + s2;
    c_ = 1 + s1 * s2;
    const double twoR = 2 * r;
    k1_ = twoR / m_;
    k2_ = c_ * twoR * twoR / (m_ * m_);
    k3_ = twoR * twoR / m_;
    n_ = m_ / 2;
    const double s0 = std::sin((phi1 + phi2) / 2);
    // ρ² = k2 − k3·sin φ, here taken at the mean of the standard parallels. The root is negated
    // when that mean latitude's sine is negative, so ρ0 carries its sign.
    rho0_ = std::sqrt(k2_ - k3_ * s0);
    if (s0 < 0) {
        rho0_ = -rho0_;
    }
}

void StepAlbers::forward()
{
    Context& c = context();
    const double rho = k1_ * std::sqrt(c_ - m_ * std::sin(c.y));
    const double theta = n_ * (c.x - lambda0_);
    c.x = rho * std::sin(theta);
    c.y = rho0_ - rho * std::cos(theta);
}

void StepAlbers::backward()
{
    Context& c = context();
    const double d = rho0_ - c.y;
    const double theta = std::atan(c.x / d);
    // Solves ρ² = k2 − k3·sin φ for sin φ. Rounding can push q just past ±1, where asin would give
    // NaN, so the branches below clamp the latitude to a pole instead.
    const double q = (k2_ - (c.x * c.x + d * d)) / k3_;
    c.x = theta / n_ + lambda0_;
    if (q > 1) {
        c.y = 1.5707963267948966;
    } else if (q < -1) {
        c.y = -1.5707963267948966;
    } else {
        c.y = std::asin(q);
    }
}

}  // namespace convertor_private

/*
 * Three-parameter datum shift with heights taken as 0. Each direction turns latitude and longitude
 * into geocentric X, Y, Z on one ellipsoid, then adds or subtracts dX, dY, dZ. The shared helper
 * then converts the result back to latitude and longitude on the other ellipsoid. Forward starts
 * from the fixed WGS 84 constants and ends on the step's ellipsoid; backward goes the other way.
 */
#include "convertor/steps/StepDelta.h"

#include <cmath>

namespace convertor_private {

namespace {

constexpr double wgsA = 6378137;
constexpr double wgsB = 6356752.314;
constexpr double wgsE2 = 0.006694380066764705;
constexpr double wgsA2B2 = 272331609224.64062;   // a² − b²

// Geocentric X, Y, Z (shifted) -> latitude and longitude on the ellipsoid
// a, b by Bowring's formula; a2b2 = a² − b².
void toGeographic(double x, double y, double z, double a, double b, double a2b2, double& lambda,
                  double& phi)
{
    // One closed-form pass with the auxiliary angle θ and no iteration. Longitude comes straight
    // from atan2(y, x), so it lands in (−π, π].
    const double p = std::sqrt(x * x + y * y);
    const double theta = std::atan2(a * z, b * p);
    const double st = std::sin(theta);
    const double ct = std::cos(theta);
    phi = std::atan2(z + a2b2 / b * st * st * st, p - a2b2 / a * ct * ct * ct);
    lambda = std::atan2(y, x);
}

}  // namespace

StepDelta::StepDelta(Context& context, const Parameters& parameters) : Step(context)
{
    a_ = 6378137;
    b_ = 6356752.314;
    dx_ = dy_ = dz_ = 0;
    if (parameters.has(5)) {
        a_ = parameters.value[0];
        b_ = parameters.value[1];
        dx_ = parameters.value[2];
        dy_ = parameters.value[3];
        dz_ = parameters.value[4];
    }
    // Derived once here because backward needs them for every point. Without five parameters, the
    // axes equal the WGS 84 constants and the shift is zero.
    e2_ = 1 - b_ * b_ / (a_ * a_);
    a2b2_ = a_ * a_ - b_ * b_;
}

void StepDelta::forward()
{
    Context& c = context();
    const double s = std::sin(c.y);
    const double co = std::cos(c.y);
    const double n = wgsA / std::sqrt(1 - wgsE2 * s * s);
    const double x = n * co * std::cos(c.x) + dx_;
    const double y = n * co * std::sin(c.x) + dy_;
    const double z = n * (1 - wgsE2) * s + dz_;
    toGeographic(x, y, z, a_, b_, a2b2_, c.x, c.y);
}

void StepDelta::backward()
{
    Context& c = context();
    const double s = std::sin(c.y);
    const double co = std::cos(c.y);
    const double n = a_ / std::sqrt(1 - e2_ * s * s);
    const double x = n * co * std::cos(c.x) - dx_;
    const double y = n * co * std::sin(c.x) - dy_;
    const double z = n * (1 - e2_) * s - dz_;
    toGeographic(x, y, z, wgsA, wgsB, wgsA2B2, c.x, c.y);
}

}  // namespace convertor_private

#include "convertor/steps/StepJTSK.h"

#include <cmath>

namespace convertor_private {

StepJTSK::StepJTSK(Context& context, const Parameters&) : Step(context) {}

// The series between the ellipsoidal latitude and the latitude U on the
// Gaussian sphere have their coefficients for differences in degrees (the
// quadratic one, 8.650351075e-05 per square degree, is 0.004956 per square
// radian): the difference goes in and the sum comes out in degrees. Taken in
// radians they would put points 1.5° from 49.5° N some 20 m off.
namespace {
constexpr double degreesPerRadian = 57.29577951308232;
}

void StepJTSK::forward()
{
    Context& c = context();
    const double d = (c.y - 0.8639379797372) * degreesPerRadian;
    const double u = 0.863239102664 +
                     radiansPerDegree *
                         (d * (0.998585979496 +
                               d * (8.650351075e-05 +
                                    d * (-1.510901e-07 + d * (-1.173673e-08 + d * -1.8e-12)))));
    const double v = 0.7422081354325 - (c.x + 0.3083415011845) * 1.000597498367;
    const double su = std::sin(u);
    const double cu = std::cos(u);
    const double s = std::asin(0.8634999695344 * su + 0.5043488897718 * cu * std::cos(v));
    const double dd = std::asin(cu * std::sin(v) / std::cos(s));
    const double eps = 0.9799247046208 * dd;
    const double rho = 1298039.00461 *
                       std::pow(9.931008767326 / std::tan(s / 2 + 0.7853981633974), 0.9799247046208);
    c.x = -rho * std::sin(eps);
    c.y = -rho * std::cos(eps);
}

void StepJTSK::backward()
{
    Context& c = context();
    const double rho = std::sqrt(c.x * c.x + c.y * c.y);
    const double s =
        2 * (std::atan(std::pow(1298039.00461 / rho, 1.02048656931) * 9.931008767326) -
             0.7853981633974);
    const double d = std::atan2(-c.x, -c.y) * 1.02048656931;
    const double ss = std::sin(s);
    const double cs = std::cos(s);
    const double u = std::asin(0.8634999695344 * ss - 0.5043488897718 * cs * std::cos(d));
    const double v = std::asin(cs * std::sin(d) / std::cos(u));
    const double uu = (u - 0.863239102664) * degreesPerRadian;
    c.x = (0.7422081354325 - v) / 1.000597498367 - 0.3083415011845;
    c.y = 0.8639379797372 +
          radiansPerDegree *
              (uu * (1.001416022789 +
                     uu * (-8.687150417e-05 + uu * (1.670197e-07 + uu * 1.175089e-08))));
}

}  // namespace convertor_private

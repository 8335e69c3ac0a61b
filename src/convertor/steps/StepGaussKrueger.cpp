/*
 * Transverse Mercator between radians and metres. The constructor derives every series coefficient
 * from a, b and k0, so forward and backward only evaluate fixed polynomials. Forward builds the
 * meridian arc M plus easting and northing series in A = cos φ·Δλ. Backward turns the northing
 * into the rectifying latitude μ, corrects it to the footpoint latitude φ1, and applies the
 * inverse series in D. Eastings carry the false easting; northings have no offset.
 */
#include "convertor/steps/StepGaussKrueger.h"

#include <cmath>

#include "convertor/SmallAngle.h"

namespace convertor_private {

StepGaussKrueger::StepGaussKrueger(Context& context, const Parameters& parameters)
    : Step(context)
{
    double a = 6378388, b = 6356911.946, k0 = 0.9996, lambda0 = 0, falseEasting = 0;
    if (parameters.has(5)) {
        a = parameters.value[0];
        b = parameters.value[1];
        k0 = parameters.value[2];
        lambda0 = parameters.value[3];
        falseEasting = parameters.value[4];
    }
    a_ = a;
    k0_ = k0;
    lambda0_ = lambda0 * radiansPerDegree;
    falseEasting_ = falseEasting;

    e2_ = 1 - b * b / (a * a);
    ep2_ = e2_ / (1 - e2_);
    const double e4 = e2_ * e2_;
    const double e6 = e4 * e2_;
    const double root = std::sqrt(1 - e2_);
    const double e1 = (1 - root) / (1 + root);
    const double e1_2 = e1 * e1;
    const double e1_3 = e1_2 * e1;
    const double e1_4 = e1_3 * e1;

    // a0 to a6 are the meridian-arc coefficients, M = a(a0·φ − a2·sin 2φ + a4·sin 4φ − a6·sin 6φ).
    // muFactor_ turns a northing into μ = y/(k0·a·a0).
    a0_ = 1 - 0.25 * e2_ - 0.046875 * e4 - 0.01953125 * e6;
    a2_ = 0.375 * e2_ + 0.09375 * e4 + 0.0439453125 * e6;
    a4_ = 0.05859375 * e4 + 0.0439453125 * e6;
    a6_ = 0.0113932291667 * e6;
    muFactor_ = 1 / (a0_ * k0_ * a_);
    // b2 to b6 give the footpoint latitude φ1 = μ + b2·sin 2μ + b4·sin 4μ + b6·sin 6μ, in powers
    // of e1 = (1 − √(1 − e²))/(1 + √(1 − e²)).
    b2_ = 1.5 * e1 - 0.84375 * e1_3;
    b4_ = 1.3125 * e1_2 - 1.71875 * e1_4;
    b6_ = 1.57291666667 * e1_3;
    invK0A_ = 1 / (k0_ * a_);
    invOneMinusE2_ = 1 / (1 - e2_);
}

// Multiple angles come from sin 2φ and cos 2φ by the angle-sum identities
// instead of further calls of sin.
void StepGaussKrueger::forward()
{
    Context& c = context();
    const double phi = c.y;
    const double s = std::sin(phi);
    const double co = std::cos(phi);
    const double n = a_ / std::sqrt(1 - e2_ * s * s);
    const double t = s / co;
    const double tt = t * t;
    const double cc = ep2_ * co * co;
    // A is the longitude difference from λ0 scaled by cos φ. It is the variable of both series
    // below.
    const double aa = co * (c.x - lambda0_);
    const double aa2 = aa * aa;

    const double sin2 = 2 * s * co;
    const double cos2 = 1 - 2 * s * s;
    const double sin4 = 2 * sin2 * cos2;
    // Triple-angle identity: sin 6φ = sin 2φ·(3 − 4·sin² 2φ).
    const double sin6 = sin2 * (3 - 4 * sin2 * sin2);
    const double m = a_ * (a0_ * phi - a2_ * sin2 + a4_ * sin4 - a6_ * sin6);

    c.x = k0_ * n *
              (aa + (1 - tt + cc) * aa * aa2 / 6 +
               (5 - 18 * tt + tt * tt + 72 * cc - 58 * ep2_) * aa * aa2 * aa2 / 120) +
          falseEasting_;
    c.y = k0_ * (m + n * t *
                         (aa2 / 2 + (5 - tt + 9 * cc + 4 * cc * cc) * aa2 * aa2 / 24 +
                          (61 - 58 * tt + tt * tt + 600 * cc - 330 * ep2_) * aa2 * aa2 * aa2 /
                              720));
}

void StepGaussKrueger::backward()
{
    Context& c = context();
    // Rectifying latitude: the northing divided by k0·a·a0. No false northing is removed first.
    const double mu = c.y * muFactor_;
    const double sinMu = std::sin(mu);
    const double cosMu = std::cos(mu);
    const double sin2 = 2 * sinMu * cosMu;
    const double cos2 = 1 - 2 * sinMu * sinMu;
    const double sin4 = 2 * sin2 * cos2;
    const double sin6 = sin2 * (3 - 4 * sin2 * sin2);
    const double delta = b2_ * sin2 + b4_ * sin4 + b6_ * sin6;
    // The footpoint latitude, not μ, is the base of the latitude series and the angle of the
    // secant and tangent below.
    const double phi1 = mu + delta;

    // N1 = a/√w and R1 = a(1 − e²)/w^1.5, so N1/R1 = w/(1 − e²) and
    // D = (x − FE)·√w/(k0·a).
    double s, co;
    sinCosOfSum(mu, sinMu, cosMu, delta, s, co);
    const double w = 1 - e2_ * s * s;
    const double d = (c.x - falseEasting_) * std::sqrt(w) * invK0A_;
    const double d2 = d * d;
    const double secant = 1 / co;
    const double t = s * secant;
    const double tt = t * t;
    const double cc = ep2_ * co * co;

    c.x = lambda0_ +
          secant * d *
              (1 - (1 + 2 * tt + cc) * d2 * (1.0 / 6) +
               (5 - 2 * cc + 28 * tt - 3 * cc * cc + 8 * ep2_ + 24 * tt * tt) * d2 * d2 *
                   (1.0 / 120));
    // The latitude is φ1 less tan φ1·N1/R1 times a series in even powers of D.
    c.y = phi1 - (w * invOneMinusE2_ * t) *
                     (d2 * 0.5 - (5 + 3 * tt + 10 * cc - 4 * cc * cc - 9 * ep2_) * d2 * d2 * (1.0 / 24) +
                      (61 + 90 * tt + 298 * cc + 45 * tt * tt - 252 * ep2_ - 3 * cc * cc) * d2 *
                          d2 * d2 * (1.0 / 720));
}

}  // namespace convertor_private

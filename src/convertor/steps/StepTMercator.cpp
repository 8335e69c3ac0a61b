#include "convertor/steps/StepTMercator.h"

#include <cmath>

#include "convertor/SmallAngle.h"

namespace convertor_private {

namespace {
// The backward iteration stops once the meridional arc matches to 0.1 mm; it
// converges in a handful of rounds, and the cap keeps absurd input (where
// the arc can no longer be resolved to that precision) from looping forever.
constexpr double arcTolerance = 0.0001;
constexpr int maxIterations = 50;
}  // namespace

StepTMercator::StepTMercator(Context& context, const Parameters& parameters) : Step(context)
{
    double a = 6377340.189, b = 6356034.477, f0 = 1.000035, phi0 = 53.5, lambda0 = -8,
           n0 = 250000, e0 = 200000;
    if (parameters.has(7)) {
        a = parameters.value[0];
        b = parameters.value[1];
        f0 = parameters.value[2];
        phi0 = parameters.value[3];
        lambda0 = parameters.value[4];
        n0 = parameters.value[5];
        e0 = parameters.value[6];
    }
    phi0_ = phi0 * radiansPerDegree;
    sinPhi0_ = std::sin(phi0_);
    cosPhi0_ = std::cos(phi0_);
    lambda0_ = lambda0 * radiansPerDegree;
    n0_ = n0;
    e0_ = e0;
    e2_ = 1 - b * b / (a * a);
    af_ = a * f0;
    const double bf = b * f0;
    const double n = (a - b) / (a + b);
    const double n2 = n * n;
    const double n3 = n2 * n;
    m1_ = bf * (1 + n + 1.25 * n2 + 1.25 * n3);
    m2_ = bf * (3 * n + 3 * n2 + 2.625 * n3);
    m3_ = bf * (1.875 * n2 + 1.875 * n3);
    m4_ = bf * 1.4583333333333333 * n3;

    // Footpoint series: the latitude whose arc from the equator is m1·μ.
    const double n4 = n2 * n2;
    f2_ = 1.5 * n - 0.84375 * n3;
    f4_ = 1.3125 * n2 - 1.71875 * n4;
    f6_ = 1.5729166666666667 * n3;
    f8_ = 2.142578125 * n4;
    invM1_ = 1 / m1_;
    invAf_ = 1 / af_;
    invOneMinusE2_ = 1 / (1 - e2_);
    arcToOrigin_ = -meridionalArc(0, 0, 1);   // arc from the equator to φ0
}

// M(φ) from sin φ and cos φ: the sines and cosines of φ − φ0 and φ + φ0
// follow by the angle-sum identities, the double and triple angles by the
// multiple-angle ones, so that one sine and cosine of φ serve the arc and
// the rest of the formulae.
double StepTMercator::meridionalArc(double phi, double s, double c) const
{
    const double d = phi - phi0_;
    const double sd = s * cosPhi0_ - c * sinPhi0_;
    const double cd = c * cosPhi0_ + s * sinPhi0_;
    const double sp = s * cosPhi0_ + c * sinPhi0_;
    const double cp = c * cosPhi0_ - s * sinPhi0_;
    const double sin2d = 2 * sd * cd;
    const double cos2p = cp * cp - sp * sp;
    const double sin3d = sd * (3 - 4 * sd * sd);
    const double cos3p = cp * (4 * cp * cp - 3);
    return m1_ * d - m2_ * sd * cp + m3_ * sin2d * cos2p - m4_ * sin3d * cos3p;
}

void StepTMercator::forward()
{
    Context& c = context();
    const double phi = c.y;
    const double s = std::sin(phi);
    const double co = std::cos(phi);
    const double w = 1 - e2_ * s * s;
    const double nu = af_ / std::sqrt(w);
    const double rho = af_ * (1 - e2_) / (w * std::sqrt(w));
    const double nuRho = nu / rho;
    const double eta2 = nuRho - 1;
    const double t = s / co;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double co2 = co * co;
    const double co3 = co2 * co;
    const double co5 = co3 * co2;
    const double l = c.x - lambda0_;
    const double l2 = l * l;

    const double ii = nu / 2 * s * co;
    const double iii = nu / 24 * s * co3 * (5 - t2 + 9 * eta2);
    const double iiia = nu / 720 * s * co5 * (61 - 58 * t2 + t4);
    const double iv = nu * co;
    const double v = nu / 6 * co3 * (nuRho - t2);
    const double vi = nu / 120 * co5 * (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2);

    c.y = meridionalArc(phi, s, co) + n0_ + l2 * (ii + l2 * (iii + l2 * iiia));
    c.x = e0_ + l * (iv + l2 * (v + l2 * vi));
}

void StepTMercator::backward()
{
    Context& c = context();
    const double northing = c.y - n0_;
    // The iteration starts from the footpoint series rather than from
    // northing / aF + φ0: it ends on the same condition, but from a start
    // within a tenth of a millimetre it needs no further round.
    const double mu = (northing + arcToOrigin_) * invM1_;
    const double sinMu = std::sin(mu);
    const double cosMu = std::cos(mu);
    const double sin2 = 2 * sinMu * cosMu;
    const double cos2 = 1 - 2 * sinMu * sinMu;
    const double sin4 = 2 * sin2 * cos2;
    const double cos4 = 1 - 2 * sin2 * sin2;
    const double delta =
        f2_ * sin2 + f4_ * sin4 + f6_ * sin2 * (3 - 4 * sin2 * sin2) + f8_ * 2 * sin4 * cos4;
    double phi = mu + delta;
    double s, co;
    sinCosOfSum(mu, sinMu, cosMu, delta, s, co);
    // The absolute difference: points south of the origin latitude have a
    // negative one and must be iterated as well.
    double rest = northing - meridionalArc(phi, s, co);
    for (int i = 0; std::fabs(rest) > arcTolerance && i < maxIterations; ++i) {
        phi += rest / af_;
        s = std::sin(phi);
        co = std::cos(phi);
        rest = northing - meridionalArc(phi, s, co);
    }
    // What is left below the tolerance is taken in as well; the sine and
    // cosine change too little for the terms below to notice.
    phi += rest * invAf_;

    // ν = aF/√w, ρ = aF(1 − e²)/w^1.5, so ν/ρ = w/(1 − e²) and m = (x − E0)·√w/aF.
    const double w = 1 - e2_ * s * s;
    const double nuRho = w * invOneMinusE2_;
    const double eta2 = nuRho - 1;
    const double secant = 1 / co;
    const double t = s * secant;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double m = (c.x - e0_) * std::sqrt(w) * invAf_;
    const double m2 = m * m;

    c.x = lambda0_ + secant * m *
                         (1 - m2 * (nuRho + 2 * t2) * (1.0 / 6) +
                          m2 * m2 * (5 + 28 * t2 + 24 * t4) * (1.0 / 120) -
                          m2 * m2 * m2 * (61 + 662 * t2 + 1320 * t4 + 720 * t6) * (1.0 / 5040));
    const double k = nuRho * t;   // ν·t/ρ
    c.y = phi - k * m2 *
                    (0.5 - m2 * (5 + 3 * t2 + eta2 - 9 * t2 * eta2) * (1.0 / 24) +
                     m2 * m2 * (61 + 90 * t2 + 45 * t4) * (1.0 / 720));
}

}  // namespace convertor_private

#pragma once
// TMercator: the transverse Mercator formulae of the Ordnance Survey's guide
// to coordinate systems in Great Britain (parameters: a, b, F0, φ0 and λ0 in
// degrees, false northing N0, false easting E0; the defaults are the Irish
// grid's).
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepTMercator final : public Step {
public:
    StepTMercator(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "TMercator"; }
    void forward() override;
    void backward() override;

private:
    double meridionalArc(double phi, double sinPhi, double cosPhi) const;

    double lambda0_, phi0_, n0_, e0_;
    double sinPhi0_, cosPhi0_;
    double e2_, af_;
    double m1_, m2_, m3_, m4_;   // bF times the series factors of the meridional arc
    double f2_, f4_, f6_, f8_;   // footpoint latitude series
    double invM1_, invAf_, invOneMinusE2_;
    double arcToOrigin_;         // M from the equator to φ0
};

}  // namespace convertor_private

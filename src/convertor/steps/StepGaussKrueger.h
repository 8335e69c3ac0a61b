#pragma once
// GaussKrueger: transverse Mercator by Snyder's series, origin on the
// equator, no false northing (parameters: a, b, k0, λ0 in degrees, false
// easting). With a = 6378137, b = 6356752.314, k0 = 0.9996 it is UTM.
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepGaussKrueger final : public Step {
public:
    StepGaussKrueger(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "GaussKrueger"; }
    void forward() override;
    void backward() override;

private:
    double a_, k0_, lambda0_, falseEasting_;
    double e2_, ep2_;
    double a0_, a2_, a4_, a6_;
    double muFactor_;
    double b2_, b4_, b6_;
    double invK0A_, invOneMinusE2_;
};

}  // namespace convertor_private

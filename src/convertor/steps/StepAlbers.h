#pragma once
// Albers: spherical Albers equal-area conic (parameters: radius, standard
// parallels φ1 and φ2 and central meridian λ0 in degrees). The origin
// latitude is the mean of the standard parallels.
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepAlbers final : public Step {
public:
    StepAlbers(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "Albers"; }
    void forward() override;
    void backward() override;

private:
    double lambda0_;
    double m_, c_, k1_, k2_, k3_, n_, rho0_;
};

}  // namespace convertor_private

#pragma once
// JTSK: S-JTSK, the Křovák oblique conformal conic on the Bessel ellipsoid;
// longitude from Greenwich. The plane is negated so that x and y grow east
// and north (as EPSG:5514).
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepJTSK final : public Step {
public:
    StepJTSK(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "JTSK"; }
    void forward() override;
    void backward() override;
};

}  // namespace convertor_private

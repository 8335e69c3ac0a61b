#pragma once
// JTSKD: a cubic polynomial between WGS 84 latitude/longitude and the
// negated S-JTSK plane, valid around 50° N 15° E (Czechia and Slovakia).
// It stands in for the datum shift and the projection together: within a
// degree of its centre it agrees with the full transformation to about a
// metre, over Czechia to 3 m forward and 16 m backward, and towards
// Slovakia's eastern end (22.5° E) only to 22 m and 156 m.
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepJTSKD final : public Step {
public:
    StepJTSKD(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "JTSKD"; }
    void forward() override;
    void backward() override;
};

}  // namespace convertor_private

#pragma once
// JTSKD: a cubic polynomial between WGS 84 latitude/longitude and the
// negated S-JTSK plane, valid around 50° N 15° E (Czechia and Slovakia).
// It stands in for the datum shift and the projection together; over the
// two countries it agrees with the full transformation to a few metres.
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

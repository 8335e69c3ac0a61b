#pragma once
// Miller: Miller cylindrical projection on the sphere of radius 6380935.276
// (parameter: central meridian in degrees).
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepMiller final : public Step {
public:
    StepMiller(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "Miller"; }
    void forward() override;
    void backward() override;

private:
    double lambda0_;
};

}  // namespace convertor_private

#pragma once
// Flatten: equirectangular projection on a sphere of radius 6380935.276 with
// true scale along the parallel φs (parameter: φs in degrees).
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepFlatten final : public Step {
public:
    StepFlatten(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "Flatten"; }
    void forward() override;
    void backward() override;

private:
    double k_;   // metres per radian of longitude
};

}  // namespace convertor_private

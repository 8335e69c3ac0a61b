#pragma once
// Linear: an affine transform of planar numbers,
//   x' = p1·x + p3·y + p5,  y' = p2·x + p4·y + p6.
// A singular matrix is replaced by the identity.
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepLinear final : public Step {
public:
    StepLinear(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindPlanar; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "Linear"; }
    void forward() override;
    void backward() override;

private:
    double p1_, p2_, p3_, p4_, p5_, p6_;
    double determinant_;
};

}  // namespace convertor_private

#pragma once
// Delta: three-parameter geocentric shift between WGS 84 and a local
// ellipsoid (parameters: a, b of the local ellipsoid, dX, dY, dZ in metres,
// added going from WGS 84 to the local datum). Heights are taken as 0.
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepDelta final : public Step {
public:
    StepDelta(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindGeographic; }
    const char* name() const override { return "Delta"; }
    void forward() override;
    void backward() override;

private:
    double a_, b_, dx_, dy_, dz_;
    double e2_, a2b2_;
};

}  // namespace convertor_private

#pragma once
// Mercator: spherical Mercator on the sphere of radius 6378137 (parameter:
// central meridian in degrees).
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepMercator final : public Step {
public:
    StepMercator(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "Mercator"; }
    void forward() override;
    void backward() override;

private:
    double lambda0_;
};

}  // namespace convertor_private

#pragma once
// Null: radians <-> milliseconds of arc taken as planar numbers, so that
// "[Null()]" reads source numbers as milliseconds of arc.
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepNull final : public Step {
public:
    StepNull(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindPlanar; }
    const char* name() const override { return "Null"; }
    void forward() override;
    void backward() override;
};

}  // namespace convertor_private

#pragma once
// OSGrid: planar metres of the British National Grid <-> grid references of
// two letters and 4, 6, 8 or 10 digits ("TQ123456").
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepOSGrid final : public Step {
public:
    StepOSGrid(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindPlanar; }
    int outputKind() const override { return kindText; }
    const char* name() const override { return "OSGrid"; }
    void forward() override;
    void backward() override;
};

}  // namespace convertor_private

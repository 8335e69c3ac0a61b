#pragma once
// Format: geographic values <-> texts in one of the four angle notations
// (parameter: the notation code, see AngleText.h).
#include "convertor/Recipe.h"
#include "convertor/Step.h"

namespace convertor_private {

class StepFormat final : public Step {
public:
    StepFormat(Context& context, const Parameters& parameters);
    int inputKind() const override { return kindGeographic; }
    int outputKind() const override { return kindText; }
    const char* name() const override { return "Format"; }
    void forward() override;
    void backward() override;
    // Milliseconds of arc (code 0) and decimal degrees (code 3).
    bool backwardNumbers(double a, double b) override;

private:
    int code_;
};

}  // namespace convertor_private

#pragma once
// Reading a coordinate recipe: step names and parameter lists.
//
// A step is written "[", optional blanks, the step name, anything up to "(",
// optional blanks, a comma-separated list of decimal numbers, ")", and "]"
// (the closing bracket may be missing). Blanks are space, TAB, CR and LF.
// Text between steps is ignored.
#include <cstddef>
#include <memory>
#include <string_view>

#include "convertor/Context.h"
#include "convertor/Step.h"

namespace convertor_private {

// The numbers of one parameter list. `count` is the number of pieces read,
// the first `capacity` of them are kept.
struct Parameters {
    static constexpr int capacity = 8;
    double value[capacity] = {};
    int count = 0;

    // True when the list holds exactly `wanted` numbers; a step takes its
    // defaults otherwise.
    bool has(int wanted) const { return count == wanted; }
};

// The known step names in matching order: each is compared, without regard
// to case, over its own length with the start of the text, and the first
// match wins ("JTSKD" before "JTSK"; "Nullify" reads as "Null").
// Returns the index into stepNames(), or -1.
int matchStepName(std::string_view text);
const char* const* stepNames();
int stepNameCount();

// Reads a parameter list starting just after "(": pieces up to each "," or
// ")", each at most 31 characters, converted as decimal numbers (a piece that
// is no number gives 0). Reading stops at ")" or at the end of the text; a
// piece not closed by "," or ")" is dropped.
Parameters readParameters(std::string_view text);

// Creates the step written at `recipe[start]` (a "["). Null when the name is
// unknown or the step has no "(" before the next "[" or the end of the text;
// `problem` then tells which.
std::unique_ptr<Step> createStep(Context& context, std::string_view recipe, std::size_t start,
                                 const char*& problem);

}  // namespace convertor_private

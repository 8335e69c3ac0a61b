/*
 * Reads one step of a coordinate recipe and builds it. createStep skips blanks after the "[",
 * matchStepName finds the name's index, readParameters turns the text after "(" into a Parameters
 * block, and the maker at that index constructs the step on the shared context. names and makers
 * are parallel arrays indexed alike; the static_assert keeps their lengths equal, not their order.
 */
#include "convertor/Recipe.h"

#include "convertor/Decimal.h"

#include <cstdlib>
#include <cstring>

#include "convertor/steps/StepAlbers.h"
#include "convertor/steps/StepDelta.h"
#include "convertor/steps/StepFlatten.h"
#include "convertor/steps/StepFormat.h"
#include "convertor/steps/StepGaussKrueger.h"
#include "convertor/steps/StepJTSK.h"
#include "convertor/steps/StepJTSKD.h"
#include "convertor/steps/StepLinear.h"
#include "convertor/steps/StepMercator.h"
#include "convertor/steps/StepMiller.h"
#include "convertor/steps/StepNull.h"
#include "convertor/steps/StepOSGrid.h"
#include "convertor/steps/StepTMercator.h"

namespace convertor_private {

namespace {

// Order decides ties, since the first name that prefixes the text wins: "JTSKD" must stay ahead of
// "JTSK" or "[JTSKD(...)]" would build a JTSK step.
constexpr const char* names[] = {"Albers", "Delta",    "Flatten", "Format",    "JTSKD",
                                 "JTSK",   "Linear",   "Mercator", "Miller",   "Null",
                                 "OSGrid", "TMercator", "GaussKrueger"};
constexpr int nameCount = sizeof names / sizeof names[0];

// A longer piece keeps its first 31 characters; the rest is dropped before the number is read.
constexpr int maxPieceLength = 31;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

template <class T>
std::unique_ptr<Step> make(Context& context, const Parameters& parameters)
{
    return std::make_unique<T>(context, parameters);
}

using Maker = std::unique_ptr<Step> (*)(Context&, const Parameters&);

// In the order of `names`.
constexpr Maker makers[] = {
    make<StepAlbers>,   make<StepDelta>,  make<StepFlatten>,   make<StepFormat>,
    make<StepJTSKD>,    make<StepJTSK>,   make<StepLinear>,    make<StepMercator>,
    make<StepMiller>,   make<StepNull>,   make<StepOSGrid>,    make<StepTMercator>,
    make<StepGaussKrueger>};
static_assert(sizeof makers / sizeof makers[0] == nameCount);

}  // namespace

const char* const* stepNames()
{
    return names;
}

int stepNameCount()
{
    return nameCount;
}

int matchStepName(std::string_view text)
{
    for (int i = 0; i < nameCount; ++i) {
        const std::size_t length = std::strlen(names[i]);
        if (text.size() < length) {
            continue;
        }
        std::size_t k = 0;
        // Only the name's own length is compared, so "tmercator(" and "TMercatorX(" both match
        // "TMercator".
        while (k < length && lower(text[k]) == lower(names[i][k])) {
            ++k;
        }
        if (k == length) {
            return i;
        }
    }
    return -1;
}

Parameters readParameters(std::string_view text)
{
    Parameters parameters;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    char piece[maxPieceLength + 1];
    int length = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' || c == ')') {
            piece[length] = '\0';
            // A ninth or later piece is counted but not stored, so for a list of nine pieces count
            // is 9 and has(8) is false.
            if (parameters.count < Parameters::capacity) {
                // "%lf" reading: leading blanks skipped, what follows the
                // number ignored, no number at all gives 0.
                readDecimal(piece, parameters.value[parameters.count]);
            }
            ++parameters.count;
            length = 0;
            if (c == ')') {
                break;
            }
        } else if (length < maxPieceLength) {
            piece[length++] = c;
        }
    }
    // An empty list "()" holds no number rather than one empty piece.
    if (parameters.count == 1 && text.substr(0, i).find_first_not_of(" \t\r\n") == std::string_view::npos) {
        parameters.count = 0;
    }
    return parameters;
}

std::unique_ptr<Step> createStep(Context& context, std::string_view recipe, std::size_t start,
                                 const char*& problem)
{
    std::size_t i = start + 1;
    while (i < recipe.size() && isBlank(recipe[i])) {
        ++i;
    }
    const int index = matchStepName(recipe.substr(i));
    if (index < 0) {
        problem = "unknown step name";
        return nullptr;
    }
    // The parameter list belongs to this step only if its "(" comes before
    // the next step's "[".
    const std::size_t open = recipe.find_first_of("([", i);
    // For "[Null][TMercator()]" the first of "(" or "[" after "Null" is "[", so building the Null
    // step fails here.
    if (open == std::string_view::npos || recipe[open] != '(') {
        problem = "no \"(\" after the step name";
        return nullptr;
    }
    // readParameters gets the whole rest of the recipe and stops at its first ")".
    return makers[index](context, readParameters(recipe.substr(open + 1)));
}

}  // namespace convertor_private

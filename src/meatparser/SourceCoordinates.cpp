/*
 * Wraps a convertor::Coordinator so that a parser converts each vertex with one call, with the
 * converter path chosen by the chain's status.
 */
#include "meatparser/SourceCoordinates.h"

#include <cmath>

#include "convertor/Coordinator.h"

namespace meatparser {

SourceCoordinates::SourceCoordinates(std::string defaultRecipe, bool wholeSourceUnits)
    : coordinator(std::make_unique<convertor::Coordinator>()), fallback(std::move(defaultRecipe)),
      wholeUnits(wholeSourceUnits)
{
    reset();
}

SourceCoordinates::~SourceCoordinates() = default;

void SourceCoordinates::reset()
{
    coordinator->setRecipe(fallback);
    // Only reset sets the plain style; setRecipe keeps whatever flags are in force.
    coordinator->setFlags(convertor::PlanarProjector::styleMask, convertor::PlanarProjector::stylePlain);
    numericChain = coordinator->status() == 3;
}

void SourceCoordinates::setRecipe(const std::string& recipe)
{
    coordinator->setRecipe(recipe);
    numericChain = coordinator->status() == 3;
}

const std::string& SourceCoordinates::recipe() const
{
    return coordinator->recipe();
}

bool SourceCoordinates::convert(double x, double y, MeatPoint& point)
{
    // Non-finite numbers are refused before they reach the converter.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    convertor::Point p{0, 0};
    // Only a numeric chain built with wholeSourceUnits takes the checked path; every other case
    // takes the value path.
    bool ok = numericChain && wholeUnits ? coordinator->fromSourceChecked(x, y, p)
                           : coordinator->convertValues(x, y, p);
    if (!ok)
        return false;
    point = MeatPoint{p.x, p.y};
    return true;
}

}  // namespace meatparser

#pragma once
// SourceCoordinates: how a parser of a geometry format (shapefile, MIF) turns
// the source's numbers into map positions. It owns a coordinate converter
// (convertor::Coordinator) set to a recipe: the parser's default until the
// connection hands over the configured one. A numeric chain (status 3: the
// source is planar) takes the checked numeric path; any other usable chain
// the text path; a chain that converts nothing fails every vertex.
//
// A vertex that cannot be converted (a number that is not finite or not
// within range, a result outside the world) is reported as failed, never as
// some stand-in point: the parser then refuses the part that holds it.
#include <memory>
#include <string>

#include "meatparser/MeatParser.h"

namespace convertor {
class Coordinator;
}

namespace meatparser {

class SourceCoordinates {
public:
    // With wholeSourceUnits, a numeric chain takes the source numbers as whole
    // units (rounded); without, every chain takes them as they are (the
    // value path of the converter).
    explicit SourceCoordinates(std::string defaultRecipe, bool wholeSourceUnits = true);
    ~SourceCoordinates();
    SourceCoordinates(const SourceCoordinates&) = delete;
    SourceCoordinates& operator=(const SourceCoordinates&) = delete;

    // Back to the default recipe and plain-number texts.
    void reset();
    void setRecipe(const std::string& recipe);
    const std::string& recipe() const;
    // Whether the chain is numeric (status 3).
    bool numeric() const { return numericChain; }

    // The map position of the source numbers x, y; false when the vertex
    // cannot be converted (point unchanged).
    bool convert(double x, double y, MeatPoint& point);

private:
    std::unique_ptr<convertor::Coordinator> coordinator;
    std::string fallback;
    bool numericChain = false;
    bool wholeUnits = true;
};

}  // namespace meatparser

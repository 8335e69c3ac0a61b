#pragma once
// The coordinate adapter shared by the table connections (CSV, dBase, SQL).
// A connection sets the recipe and the number of input texts per record,
// fills values() for each record and calls convert(). The adapter prepares
// its converters on the first convert() after reset(): mode 1 converts
// coordinate texts through a recipe, mode 2 places records by postcode.
#include <cstdint>
#include <string>
#include <vector>

#include "magma/model/TmPoint.h"

namespace import {

enum ConvertorMode : int32_t {
    ConvertorNotPrepared = 0,
    ConvertorCoordinates = 1,
    ConvertorPostcodes = 2,
};

class ImportConvertor {
public:
    virtual ~ImportConvertor() = default;
    // Back to "not prepared": the next convert() prepares the converters anew.
    virtual void reset() { modeValue = ConvertorNotPrepared; }
    // The map position of the current values; false when there is none.
    virtual bool convert(magma::TmPoint<int32_t>& point) = 0;

    // Stores the recipe and replaces the values by valueCount empty texts.
    // A new recipe also needs new converters, so the adapter is reset.
    void setRecipe(const std::string& recipe, uint32_t valueCount);

    int32_t mode() const { return modeValue; }
    const std::string& recipe() const { return recipeText; }
    uint32_t valueCount() const { return static_cast<uint32_t>(inputs.size()); }
    std::vector<std::u16string>& values() { return inputs; }
    const std::vector<std::u16string>& values() const { return inputs; }

protected:
    int32_t modeValue = ConvertorNotPrepared;
    std::string recipeText;
    std::vector<std::u16string> inputs;
};

}  // namespace import

/*
 * Replaces the recipe and empties the inputs, then resets so convert() prepares again.
 */
#include "import/ImportConvertor.h"

namespace import {

void ImportConvertor::setRecipe(const std::string& recipe, uint32_t valueCount) {
    recipeText = recipe;
    inputs.assign(valueCount, std::u16string());
    reset();
}

}  // namespace import

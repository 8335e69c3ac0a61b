/*
 * Matches an identifier exactly against a fresh copy of identifiers() on each call.
 */
#include "import/ImportDataDriver.h"

#include <algorithm>

namespace import {

bool ImportDataDriver::serves(const std::string& identifier) const {
    std::vector<std::string> ids = identifiers();
    return std::find(ids.begin(), ids.end(), identifier) != ids.end();
}

}  // namespace import

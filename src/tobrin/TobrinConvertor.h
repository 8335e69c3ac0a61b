#pragma once
// The coordinate adapter of the table connections (CSV, dBase, SQL).
//
// On the first convert() after reset() the recipe is split at ",": a first
// token beginning with "Postcode" (any letter case, 8 characters) selects
// placement by postcode (mode 2), with the further tokens naming the
// installed postcode sheets; anything else is a coordinate recipe (mode 1),
// handed whole to a convertor::Coordinator that answers in plain numbers.
//
// Mode 1 takes values()[0] and values()[1] (or values()[0] and an empty
// second text when there is one input) and rounds the resulting numbers to
// the map position. Placement by postcode needs the postcode lookups, which
// this build does not have yet: mode 2 prepares no converter, says so once
// in the log, and places no record.
#include <memory>
#include <string>
#include <vector>

#include "import/ImportConvertor.h"

namespace convertor {
class Coordinator;
}
namespace import {
class ImportCore;
}

namespace tobrin {

class TobrinConvertor : public import::ImportConvertor {
public:
    explicit TobrinConvertor(import::ImportCore& core);
    ~TobrinConvertor() override;

    void reset() override;
    bool convert(magma::TmPoint<int32_t>& point) override;

    // Why the last convert() gave no position.
    enum class Failure {
        None,
        Unreadable,    // a coordinate text the recipe cannot read
        NotConverted,  // outside the world range, or no conversion
    };
    Failure lastFailure() const { return failure; }

    // The recipe tokens after the first (postcode sheet ids in mode 2).
    const std::vector<std::string>& recipeTokens() const { return tokens; }
    // Mode 2 with one sheet whose postcode relation holds positions directly.
    bool isDirect() const { return direct; }

    // Whether a recipe selects placement by postcode.
    static bool isPostcodeRecipe(const std::string& recipe);
    // Whether a postcode sheet id names a relation holding positions directly.
    static bool isDirectPostcodeSheet(const std::string& sheetId);

private:
    void prepare();
    bool convertCoordinates(magma::TmPoint<int32_t>& point);

    import::ImportCore& owner;
    std::unique_ptr<convertor::Coordinator> coordinator;
    std::vector<std::string> tokens;
    bool direct = false;
    Failure failure = Failure::None;
};

}  // namespace tobrin

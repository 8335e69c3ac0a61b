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
// the map position.
//
// Mode 2 looks values()[0] up in the installed sheets that the core's atlas
// composer knows (tie_deps/PostcodeRecipe.h says which lookup serves which
// recipe): the packed lookup reads the position from the one sheet's
// postcode relation; the area lookup removes blanks, tabs and line breaks
// from the postcode, finds the map objects of its area in the named sheets
// and places the record at their mean (magma::Mpv2LatLon). When the lookup
// cannot be prepared (no IDC file, a sheet not installed, its relation or
// link table missing or unreadable), no record is placed and
// failureReason() says why; a sheet of several that cannot be used is left
// out and named in the reason of the records not found.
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
namespace magma {
class Mpv2LatLon;
}
namespace tie_deps {
class Pcd2LatLon;
class Pcd2Mpv;
}  // namespace tie_deps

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
        Unreadable,         // a coordinate text the recipe cannot read
        NotConverted,       // outside the world range, or no conversion
        PostcodeNotFound,   // no position for the postcode in the sheets
        LookupUnavailable,  // the postcode lookup cannot be prepared
    };
    Failure lastFailure() const { return failure; }
    // The source warning's reason of a postcode failure (valid until the
    // next reset); null for the other failures.
    const char* postcodeFailureReason() const;

    // The recipe tokens after the first (postcode sheet ids in mode 2).
    const std::vector<std::string>& recipeTokens() const { return tokens; }
    // Mode 2 with one sheet whose postcode relation holds positions directly.
    bool isDirect() const { return direct; }
    // Why the postcode lookup cannot be used ("" when it can).
    const std::string& unavailableReason() const { return unavailable; }

    // Whether a recipe selects placement by postcode.
    static bool isPostcodeRecipe(const std::string& recipe);
    // Whether a postcode sheet id names a relation holding positions directly.
    static bool isDirectPostcodeSheet(const std::string& sheetId);

private:
    void prepare();
    void preparePostcodes();
    bool convertCoordinates(magma::TmPoint<int32_t>& point);
    bool convertPostcode(magma::TmPoint<int32_t>& point);

    import::ImportCore& owner;
    std::unique_ptr<convertor::Coordinator> coordinator;
    std::unique_ptr<tie_deps::Pcd2LatLon> packedLookup;
    std::unique_ptr<tie_deps::Pcd2Mpv> areaLookup;
    std::unique_ptr<magma::Mpv2LatLon> areaPosition;
    std::vector<std::string> tokens;
    std::vector<std::string> usableSheets;  // area lookup: the sheets that can answer
    bool direct = false;
    std::string unavailable;
    std::string unavailableText;
    std::string notFoundText;
    Failure failure = Failure::None;
};

}  // namespace tobrin

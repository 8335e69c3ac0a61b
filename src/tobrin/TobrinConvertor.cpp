/*
 * Converts the input texts of a row into a map position in one of two modes, chosen from the
 * recipe by prepare(), which convert() calls while the mode is unprepared. In coordinate mode a
 * convertor::Coordinator reads the first one or two inputs. In postcode mode the first input is
 * looked up either in a single packed postcode sheet or, through the area relation, across every
 * usable sheet the recipe names. Each convert() sets `failure`, and postcodeFailureReason() turns
 * that into a warning text. reset() drops every lookup that prepare() built.
 */
#include "tobrin/TobrinConvertor.h"

#include "convertor/Coordinator.h"
#include "import/ImportCore.h"
#include "magma/search/Mpv2LatLon.h"
#include "tie_deps/Pcd2LatLon.h"
#include "tie_deps/Pcd2Mpv.h"
#include "tie_deps/PostcodeRecipe.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

namespace tobrin {

namespace {

// The plain-number text style of the coordinate converter.
constexpr int plainStyleMask = 0x30;
// These two values are passed together to the coordinator's setFlags.
constexpr int plainStyle = 0x10;

// preparePostcodes may append the sheets that were not searched to this text.
constexpr const char* reasonNotFound = "Records whose postcode was not found left out";

// The postcode as the area relation holds it: without blanks, tabs and line
// breaks.
std::u16string withoutBlanks(const std::u16string& text) {
    // Only spaces, tabs, CR and LF are removed, so "AB1 2CD" becomes "AB12CD".
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') out += c;
    return out;
}

}  // namespace

TobrinConvertor::TobrinConvertor(import::ImportCore& core) : owner(core) {}

TobrinConvertor::~TobrinConvertor() = default;

bool TobrinConvertor::isPostcodeRecipe(const std::string& recipe) {
    return tie_deps::isPostcodeRecipe(recipe);
}

bool TobrinConvertor::isDirectPostcodeSheet(const std::string& sheetId) {
    return tie_deps::isPackedPostcodeSheet(sheetId);
}

// The base reset runs first, and then every lookup and all postcode state from the last prepare is
// dropped.
void TobrinConvertor::reset() {
    import::ImportConvertor::reset();
    coordinator.reset();
    packedLookup.reset();
    areaLookup.reset();
    areaPosition.reset();
    tokens.clear();
    usableSheets.clear();
    direct = false;
    unavailable.clear();
}

void TobrinConvertor::prepare() {
    // Resetting first keeps lookups from a previous mode from lingering.
    reset();
    if (isPostcodeRecipe(recipeText)) {
        modeValue = import::ConvertorPostcodes;
        tokens = tie_deps::postcodeSheets(recipeText);
        // The packed lookup is used only when the recipe names exactly one sheet and that sheet is
        // a packed one. Several sheets always go through the area lookup.
        direct = tokens.size() == 1 && isDirectPostcodeSheet(tokens.front());
        preparePostcodes();
        return;
    }
    // Any recipe that is not a postcode recipe is treated as coordinates.
    modeValue = import::ConvertorCoordinates;
    coordinator = std::make_unique<convertor::Coordinator>();
    coordinator->setFlags(plainStyleMask, plainStyle);
    coordinator->setRecipe(recipeText);
}

void TobrinConvertor::preparePostcodes() {
    // The text is set again on each prepare, because a previous prepare may have extended it.
    notFoundText = reasonNotFound;
    import::AnAtlasSetter& composer = owner.composer();
    // The first matching case decides why lookup is unavailable: no sheet named, an empty
    // composer, a packed sheet that is missing or not ready, or area sheets that all have
    // problems.
    if (tokens.empty()) {
        unavailable = "the coordinate recipe names no postcode sheet";
    } else if (dynamic_cast<import::EmptyComposer*>(&composer)) {
        unavailable = "no IDC file of the installed sheets was given (the second argument)";
    } else if (direct) {
        const std::string& sheet = tokens.front();
        packedLookup = std::make_unique<tie_deps::Pcd2LatLon>(owner.database(), sheet);
        if (composer.sheetsById(sheet).empty())
            unavailable = "the postcode sheet '" + sheet + "' is not installed";
        else if (!packedLookup->ready())
            unavailable = packedLookup->problem();
    } else {
        areaLookup = std::make_unique<tie_deps::Pcd2Mpv>(owner.database(), composer);
        areaPosition = std::make_unique<magma::Mpv2LatLon>(composer);
        std::vector<std::string> problems;
        for (const std::string& sheet : tokens) {
            std::string problem = areaLookup->problemOf(sheet);
            if (problem.empty())
                usableSheets.push_back(sheet);
            else
                problems.push_back(problem);
        }
        // When no sheet is usable, the first problem is reported. For example, with tokens {A,B}
        // where only B has problem p, the usable sheets are {A} and notFoundText ends with " (not
        // searched: p)".
        if (usableSheets.empty())
            unavailable = problems.front();
        else if (!problems.empty())
            notFoundText += " (not searched: " + zarn::join(problems, "; ") + ")";
    }
    // This text is built even when `unavailable` is empty, but it is only returned with
    // LookupUnavailable, which needs a non-empty `unavailable`.
    unavailableText = "Records left out because placement by postcode is not possible: " + unavailable;
    if (!unavailable.empty())
        zarn::logger().warning("Placement by postcode with the recipe '%s' is not possible: %s", recipeText.c_str(),
                               unavailable.c_str());
}

// The returned pointers point into member strings, so they stay valid until the next
// preparePostcodes.
const char* TobrinConvertor::postcodeFailureReason() const {
    if (failure == Failure::LookupUnavailable) return unavailableText.c_str();
    if (failure == Failure::PostcodeNotFound) return notFoundText.c_str();
    return nullptr;
}

bool TobrinConvertor::convert(magma::TmPoint<int32_t>& point) {
    if (modeValue == import::ConvertorNotPrepared) prepare();
    // NotConverted is the default, and the mode's own path may refine it to a more exact failure.
    failure = Failure::NotConverted;
    bool done = modeValue == import::ConvertorCoordinates ? convertCoordinates(point) : convertPostcode(point);
    if (done) failure = Failure::None;
    return done;
}

bool TobrinConvertor::convertCoordinates(magma::TmPoint<int32_t>& point) {
    if (!coordinator || inputs.empty()) return false;
    // With only one input, the second text is an empty view.
    std::u16string_view second = inputs.size() > 1 ? std::u16string_view(inputs[1]) : std::u16string_view();
    // The plain style's texts are the whole numbers of the position: it is
    // taken as it is instead of being written and read back.
    convertor::Point at{0, 0};
    if (!coordinator->convertTexts(inputs[0], second, at)) {
        // The coordinator is asked whether the texts are unreadable, to tell an unreadable text
        // apart from a position that cannot be converted.
        if (coordinator->unreadable(inputs[0], second)) failure = Failure::Unreadable;
        return false;
    }
    point.x = at.x;
    point.y = at.y;
    return true;
}

bool TobrinConvertor::convertPostcode(magma::TmPoint<int32_t>& point) {
    // While lookup is unavailable, every row fails with the same reason.
    if (!unavailable.empty()) {
        failure = Failure::LookupUnavailable;
        return false;
    }
    if (inputs.empty()) return false;
    magma::TmPoint<int32_t> at = magma::TmPoint<int32_t>::none();
    // Only the first input is looked up. The packed lookup gets the text as it is, while the area
    // lookup gets it with blanks removed first.
    if (packedLookup)
        at = packedLookup->position(zarn::toNarrow(inputs[0]));
    else if (areaLookup)
        at = areaPosition->position(areaLookup->objects(withoutBlanks(inputs[0]), usableSheets));
    if (at.isNone()) {
        // A postcode with no position in any searched sheet is reported as not found.
        failure = Failure::PostcodeNotFound;
        return false;
    }
    point = at;
    return true;
}

}  // namespace tobrin

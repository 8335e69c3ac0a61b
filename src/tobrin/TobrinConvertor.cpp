#include "tobrin/TobrinConvertor.h"

#include <cmath>

#include "convertor/Coordinator.h"
#include "import/ImportCore.h"
#include "zarn/Logger.h"
#include "zarn/numbers.h"
#include "zarn/text.h"

namespace tobrin {

namespace {

constexpr const char* directPostcodeRelations[] = {
    "britain_ta_pcd/db_postcode",
    "britain_ta_pcd_detailed/db_postcode_detailed",
};

// The plain-number text style of the coordinate converter.
constexpr int plainStyleMask = 0x30;
constexpr int plainStyle = 0x10;

bool roundNumber(const std::u16string& text, int32_t& out) {
    double v = zarn::parseReal(text);
    double r = std::floor(v + 0.5);
    if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0) return false;
    out = static_cast<int32_t>(r);
    return true;
}

}  // namespace

TobrinConvertor::TobrinConvertor(import::ImportCore& core) : owner(core) {}

TobrinConvertor::~TobrinConvertor() = default;

bool TobrinConvertor::isPostcodeRecipe(const std::string& recipe) {
    std::vector<std::string> parts = zarn::split(recipe, ",", true);
    const std::string& first = parts.empty() ? recipe : parts.front();
    static const char* key = "postcode";
    if (first.size() < 8) return false;
    for (size_t i = 0; i < 8; ++i) {
        char c = first[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != key[i]) return false;
    }
    return true;
}

bool TobrinConvertor::isDirectPostcodeSheet(const std::string& sheetId) {
    if (sheetId.empty()) return false;
    for (const char* relation : directPostcodeRelations)
        if (std::string_view(relation).substr(0, sheetId.size()) == sheetId) return true;
    return false;
}

void TobrinConvertor::reset() {
    import::ImportConvertor::reset();
    coordinator.reset();
    tokens.clear();
    direct = false;
}

void TobrinConvertor::prepare() {
    coordinator.reset();
    std::vector<std::string> parts = zarn::split(recipeText, ",", true);
    tokens.assign(parts.size() > 1 ? parts.begin() + 1 : parts.end(), parts.end());
    if (isPostcodeRecipe(recipeText)) {
        modeValue = import::ConvertorPostcodes;
        direct = tokens.size() == 1 && isDirectPostcodeSheet(tokens.front());
        zarn::logger().warning("Placement by postcode is not available: records of recipe '%s' get no position.",
                               recipeText.c_str());
        return;
    }
    modeValue = import::ConvertorCoordinates;
    direct = false;
    coordinator = std::make_unique<convertor::Coordinator>();
    coordinator->setFlags(plainStyleMask, plainStyle);
    coordinator->setRecipe(recipeText);
}

bool TobrinConvertor::convert(magma::TmPoint<int32_t>& point) {
    if (modeValue == import::ConvertorNotPrepared) prepare();
    failure = Failure::NotConverted;
    if (modeValue == import::ConvertorCoordinates && convertCoordinates(point)) {
        failure = Failure::None;
        return true;
    }
    return false;
}

bool TobrinConvertor::convertCoordinates(magma::TmPoint<int32_t>& point) {
    if (!coordinator || inputs.empty()) return false;
    std::u16string x, y;
    const std::u16string second = inputs.size() > 1 ? inputs[1] : std::u16string();
    if (!coordinator->convertTexts(inputs[0], second, x, y)) {
        if (coordinator->unreadable(inputs[0], second)) failure = Failure::Unreadable;
        return false;
    }
    int32_t px = 0, py = 0;
    if (!roundNumber(x, px) || !roundNumber(y, py)) return false;
    point.x = px;
    point.y = py;
    return true;
}

}  // namespace tobrin

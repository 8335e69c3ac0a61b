/*
 * Builds test map objects of each kind from the MpvObject factories and passes each one through
 * styled. Every helper therefore returns an object with the chosen style and category 255, and
 * with FlagLinked unless other flags are given. walk turns relative steps into the absolute
 * vertices that the line, area and link helpers take.
 */
#pragma once
// Map objects for the graphic entity file tests.
#include <string>
#include <vector>

#include "magma/model/MpvObject.h"

namespace mef_test {

using Obj = magma::MpvObject<int32_t>;
using Pt = magma::TmPoint<int32_t>;

// Takes the object by value and returns the changed copy, so a factory result can be styled in one
// expression.
inline Obj styled(Obj o, uint8_t style, uint8_t flags = magma::FlagLinked) {
    o.base.style = style;
    o.base.flags = flags;
    o.base.category = 255;
    return o;
}

inline Obj icon(int32_t x, int32_t y, std::u16string label = {}, uint8_t style = 0) {
    return styled(Obj::icon({x, y}, std::move(label)), style);
}

inline Obj line(std::vector<Pt> v, uint8_t style = 0) {
    return styled(Obj::shape(magma::KindLine, std::move(v)), style);
}

inline Obj area(std::vector<Pt> v, uint8_t style = 0) {
    return styled(Obj::shape(magma::KindArea, std::move(v)), style);
}

inline Obj link(std::vector<Pt> v, std::u16string first, std::u16string second, uint8_t style = 0) {
    return styled(Obj::linkObject(std::move(v), std::move(first), std::move(second)), style);
}

inline Obj text(int32_t x, int32_t y, std::u16string value, uint8_t style = 0) {
    return styled(Obj::textObject({x, y}, std::move(value)), style);
}

inline Obj mark(int32_t x, int32_t y, std::vector<uint8_t> bytes, int32_t format = magma::MarkPngFile) {
    return styled(Obj::markObject({x, y}, format, std::move(bytes)), 0);
}

// A polyline from a start and steps in map units.
inline std::vector<Pt> walk(Pt start, const std::vector<Pt>& steps) {
    // Each step is added to the last vertex so far: start (0, 0) with steps (2, 1) and (-1, 3)
    // gives (0, 0), (2, 1), (1, 4).
    std::vector<Pt> v{start};
    for (const Pt& s : steps) v.push_back({v.back().x + s.x, v.back().y + s.y});
    return v;
}

}  // namespace mef_test

#pragma once
// A reference to one map object of an installed sheet: sheet number, plot,
// object number within the plot (MEAT) and category. The postcode lookups
// produce them from the sheets' data-to-map link tables; the entity search
// (Mpv2LatLon) reads the objects they name.
#include <cstdint>
#include <tuple>

namespace magma {

struct MpvReference {
    uint16_t sheet = 0;
    uint16_t plot = 0;
    uint16_t meat = 0;
    uint16_t category = 0;

    friend bool operator==(const MpvReference&, const MpvReference&) = default;
    // Batches are sorted by plot, then object number (the order of the plot
    // records), then sheet and category.
    friend bool operator<(const MpvReference& a, const MpvReference& b)
    {
        return std::tie(a.plot, a.meat, a.sheet, a.category) < std::tie(b.plot, b.meat, b.sheet, b.category);
    }
};

}  // namespace magma

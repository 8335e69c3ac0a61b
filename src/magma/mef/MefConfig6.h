#pragma once
// The configuration of a graphic entity file built from the import styles:
// the layer kind (the kind of the first style; styles of kind "none", such
// as an unused default entry, are passed over), the floor configuration and
// the model configuration.
//
// For every style i, by its kind, the style's model limits of a drawer slot
// k (lower and upper, ImportStyle::modelScaleMin/Max) are added to the model
// as (style i, kind mask, lower, upper, upper): icons add slot 1 (text) with
// mask 0x80 and slot 2 (icon) with mask 1; lines slot 3, areas slot 4,
// texts slot 1 and marks slot 5, each with mask 1. The floor block gets the
// lower bound min(all lower bounds, INT32_MAX) and one member: floor number
// firstLeaf, upper bound max(all upper bounds, 0).
#include <cstdint>
#include <vector>

#include "magma/mef/ConfigFloor6.h"
#include "magma/mef/ConfigModel6.h"

namespace styles {
class StyleList;
}

namespace magma {

struct MefConfig6 {
    int layerKind = 0;
    ConfigFloor6 floor;
    ConfigModel6 model;
};

// The model limits of one style: its kind and, per drawer slot 1..5 (text,
// icon, line, area, mark), the lower and upper limit.
struct StyleLimits6 {
    int kind = 0;
    int32_t lower[6] = {};
    int32_t upper[6] = {};
};

// Style i of the list is style number i.
MefConfig6 buildMefConfig(const std::vector<StyleLimits6>& styles, int firstLeaf);
// From the import styles (style number = the style's model index).
MefConfig6 buildMefConfig(const styles::StyleList& styles, int firstLeaf);

}  // namespace magma

/*
 * Derives the floor and model configuration from per-style zoom limits. Each style that has a kind
 * adds one model entry per drawer slot of that kind. The lowest lower bound and the highest upper
 * bound seen go to the floor block. The StyleList overload first gathers the limits by model index
 * and then delegates to the vector overload.
 */
#include "magma/mef/MefConfig6.h"

#include <algorithm>
#include <limits>

#include "magma/model/MpvBase.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"

namespace magma {
namespace {

struct SlotUse {
    int slot;
    uint8_t mask;
};

// The drawer slots a style of a kind contributes, with their kind masks.
std::vector<SlotUse> slotsOf(int kind) {
    switch (kind) {
    case KindIcon:
        return {{1, 0x80}, {2, 1}};
    case KindLine:
        return {{3, 1}};
    case KindArea:
        return {{4, 1}};
    case KindText:
        return {{1, 1}};
    case KindMark:
        return {{5, 1}};
    default:
        return {};
    }
}

}  // namespace

MefConfig6 buildMefConfig(const std::vector<StyleLimits6>& styles, int firstLeaf) {
    MefConfig6 config;
    // The layer kind is the kind of the first style (that has a kind).
    for (const StyleLimits6& s : styles)
        if (s.kind != 0) {
            config.layerKind = s.kind;
            break;
        }
    int64_t lowest = std::numeric_limits<int32_t>::max();
    int64_t highest = 0;
    for (size_t i = 0; i < styles.size(); ++i) {
        const StyleLimits6& s = styles[i];
        if (s.kind == 0) continue;
        for (const SlotUse& use : slotsOf(s.kind)) {
            int32_t lo = s.lower[use.slot], up = s.upper[use.slot];
            // The same upper bound is passed as both upper bounds, so ConfigModel6::query gives
            // the same styles for these members with or without useSecond.
            config.model.add(unsigned(i), use.mask, uint32_t(lo), uint32_t(up), uint32_t(up));
            lowest = std::min<int64_t>(lowest, lo);
            highest = std::max<int64_t>(highest, up);
        }
    }
    config.floor.setLower(uint32_t(lowest));
    config.floor.addMember(uint16_t(firstLeaf), uint32_t(highest));
    return config;
}

MefConfig6 buildMefConfig(const styles::StyleList& list, int firstLeaf) {
    std::vector<StyleLimits6> limits;
    for (size_t i = 0; i < list.count(); ++i) {
        const styles::ImportStyle* style = list.at(i);
        size_t index = style->modelIndex();
        // Model indices may have gaps; those entries stay kind 0 and are skipped, and a later
        // style with the same index overwrites an earlier one.
        if (limits.size() <= index) limits.resize(index + 1);
        StyleLimits6& s = limits[index];
        s.kind = style->meaning();
        for (int slot = 1; slot <= 5; ++slot) {
            s.lower[slot] = style->modelScaleMin(slot);
            s.upper[slot] = style->modelScaleMax(slot);
        }
    }
    MefConfig6 config = buildMefConfig(limits, firstLeaf);
    // The layer kind is taken again in list order, because the delegate picked the first kind in
    // model-index order, which can differ.
    for (size_t i = 0; i < list.count(); ++i)
        if (list.at(i)->meaning() != 0) {
            config.layerKind = list.at(i)->meaning();
            break;
        }
    return config;
}

}  // namespace magma

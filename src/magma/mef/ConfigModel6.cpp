/*
 * Keeps the model configuration: members that map a kind mask and zoom bounds to a set of styles.
 * add merges styles into members, query combines the matching sets for a zoom value, and read and
 * write move the block.
 */
#include "magma/mef/ConfigModel6.h"

#include <algorithm>
#include <tuple>

#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace magma {

// One more than the highest style set, or 0 for an empty set.
unsigned StyleSet256::extent() const {
    for (int i = 255; i >= 0; --i)
        if (test(unsigned(i))) return unsigned(i) + 1;
    return 0;
}

void ConfigModel6::add(unsigned style, uint8_t kindMask, uint32_t lower, uint32_t upper,
                       uint32_t upper2) {
    // A member with the same kind mask and all three bounds takes the style, so no two members
    // share these four fields.
    for (auto& m : items) {
        if (m.kindMask == kindMask && m.lower == lower && m.upper == upper && m.upper2 == upper2) {
            m.styles.set(style & 0xFF);
            return;
        }
    }
    ConfigModelMember6 m;
    m.kindMask = kindMask;
    m.styles.set(style & 0xFF);
    m.lower = lower;
    m.upper = upper;
    m.upper2 = upper2;
    items.push_back(m);
    // The four keys are unique, so the sorted order depends only on the members, not on the order
    // of the add calls.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::tie(a.kindMask, a.lower, a.upper2, a.upper) <
               std::tie(b.kindMask, b.lower, b.upper2, b.upper);
    });
}

unsigned ConfigModel6::styleCount() const {
    unsigned n = 0;
    for (const auto& m : items) n = std::max(n, m.styles.extent());
    return n;
}

StyleSet256 ConfigModel6::query(uint32_t zoom, uint8_t kindMask, bool useSecond) const {
    StyleSet256 out;
    for (const auto& m : items) {
        // A member matches when its kind mask shares a bit with the request and lower <= zoom <
        // the chosen upper bound.
        uint32_t up = useSecond ? m.upper2 : m.upper;
        if ((m.kindMask & kindMask) && m.lower <= zoom && up > zoom) out.unite(m.styles);
    }
    return out;
}

void ConfigModel6::read(ByteReader& in) {
    items.clear();
    unsigned styleCount = in.u8();
    unsigned count = in.u8();
    size_t setBytes = (styleCount + 7) / 8;
    for (unsigned i = 0; i < count; ++i) {
        ConfigModelMember6 m;
        m.kindMask = uint8_t(in.u8());
        in.raw(m.styles.bits.data(), setBytes);
        // Bits beyond the style count carry no style.
        if (styleCount % 8) m.styles.bits[setBytes - 1] &= uint8_t(0xFF00u >> (styleCount % 8));
        m.lower = in.u32();
        m.upper = in.u32();
        m.upper2 = in.u32();
        items.push_back(m);
    }
}

void ConfigModel6::write(ByteWriter& out) const {
    unsigned styles = styleCount();
    // Both counts are written as one byte. A set holding style 255 has an extent of 256 and is
    // refused.
    if (styles > 255 || items.size() > 255) ZARN_THROW("too many styles in model configuration");
    size_t setBytes = (styles + 7) / 8;
    out.u8(styles);
    out.u8(uint32_t(items.size()));
    for (const auto& m : items) {
        out.u8(m.kindMask);
        out.raw(m.styles.bits.data(), setBytes);
        out.u32(m.lower);
        out.u32(m.upper);
        out.u32(m.upper2);
    }
}

}  // namespace magma

#pragma once
// The plot information block at the start of the "S" chunk of a plot record:
//
//   cx / 32768 (int16), cy / 32768 (int16)   the plot centre
//   s << 4 | m (uint8)                        the shift and the member count
//   per non-empty box, in box order:
//     object count (packed short)
//     n << 6 | r << 3 | a (uint8)             steps, relative and absolute width
//
// The records of the boxes follow in the same order. A record is n * r + a + 1
// bytes (head byte, first point, n differences), except for variable boxes
// (n 0 and r not 0): head byte, vertex count (packed long), first point in a
// bytes, vertex count - 1 differences in r bytes.
#include <cstdint>
#include <vector>

#include "magma/mef/BlockHeader.h"

namespace magma {

struct PlotInfoMember6 {
    uint32_t count = 0;
    int steps = 0;     // n, 0..3
    int relative = 0;  // r, 0..7
    int absolute = 0;  // a, 0..7

    bool variable() const { return steps == 0 && relative != 0; }
    size_t fixedRecordSize() const { return size_t(steps * relative + absolute + 1); }
    bool operator==(const PlotInfoMember6&) const = default;
};

class PlotInfo6 : public BlockHeader {
public:
    static constexpr size_t maxMembers = 15;

    int32_t cx = 0;  // map units, a multiple of 32768
    int32_t cy = 0;
    int shift = 0;
    std::vector<PlotInfoMember6> members;

    void read(ByteReader& in) override;
    void write(ByteWriter& out) const override;
};

}  // namespace magma

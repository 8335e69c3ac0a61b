#pragma once
// The common base of the blocks of a graphic entity file: a block reads
// itself from and writes itself to a byte stream.
#include "magma/mef/ByteBuffer.h"

namespace magma {

class BlockHeader {
public:
    virtual ~BlockHeader() = default;
    virtual void read(ByteReader& in) = 0;
    virtual void write(ByteWriter& out) const = 0;
};

}  // namespace magma

#pragma once
// The section directory at the start of a graphic entity file (format 6),
// 6 + 12 n bytes:
//
//   offset  size  field
//   0       1     format version: 6
//   1       4     layer kind: the first four characters of the kind name
//                 ("icon", "line", "area", "link", "text", "mark")
//   5       1     n, the number of entries
//   6       12 n  per entry: section name (8 bytes, padded with zero bytes),
//                 absolute file offset of the section (uint32)
//
// The writer's entries are "PLOT", "CONFIG", "ENTITY" and, when there is
// extra data, "EXTRA"; readers look sections up by name.
#include <cstdint>
#include <string>
#include <vector>

#include "magma/mef/BlockHeader.h"

namespace magma {

struct BlockFileEntry6 {
    std::string name;  // at most 8 characters
    uint32_t offset = 0;
};

class BlockFile6 : public BlockHeader {
public:
    static constexpr uint8_t formatVersion = 6;

    // The kind code of the layer (1 icon, 2 line, 4 area, 8 link, 16 text,
    // 32 mark); 0 when the four characters name none of them.
    int layerKind() const;
    void setLayerKind(int kind);
    const std::string& layerName() const { return kindName; }

    void addEntry(const std::string& name, uint32_t offset);
    const std::vector<BlockFileEntry6>& entries() const { return items; }
    BlockFileEntry6* find(const std::string& name);
    const BlockFileEntry6* find(const std::string& name) const;
    // The offset of a section, or -1 when the directory has no such entry.
    int64_t offsetOf(const std::string& name) const;

    size_t byteSize() const { return 6 + 12 * items.size(); }

    // Fails (MefFormatError) for a version other than 6.
    void read(ByteReader& in) override;
    void write(ByteWriter& out) const override;

private:
    std::string kindName = "none";
    std::vector<BlockFileEntry6> items;
};

// The name of a kind code ("icon", "line", ...), "none" for any other code.
const char* mefKindName(int kind);

}  // namespace magma

#pragma once
// The reader of a graphic entity file (format 6), the twin of
// magma/mef/MefWriter6.h: the section directory (BlockFile6), the plot tree
// (BlockPlot6), the floor and model configuration with the layer name, and
// the plot records, decoded on demand into map objects (PlotDecoder6).
//
// A section spans from its offset to the next section's offset (or the end
// of the file); a plot record from its offset to the next record's offset
// (or the end of the entity section). Every offset is checked against the
// file before it is used: a truncated or corrupt file makes open or the
// plot access fail with a readable reason in lastError(), never a read
// outside the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "magma/mef/BlockFile6.h"
#include "magma/mef/BlockPlot6.h"
#include "magma/mef/ConfigFloor6.h"
#include "magma/mef/ConfigModel6.h"
#include "magma/model/MpvElements.h"
#include "magma/model/MpvObject.h"
#include "magma/reader/PlotDecoder6.h"

namespace filedriver {
class FileDriver;
}

namespace magma {

class MefReader6 {
public:
    MefReader6();
    ~MefReader6();

    // Opens a file (archive paths allowed) and reads directory, plot tree and
    // configuration. False with lastError() on failure.
    bool open(const std::u16string& path);
    // The same over a file image held in memory.
    bool openMemory(std::vector<uint8_t> image);
    void close();

    const std::string& lastError() const { return error; }

    const BlockFile6& directory() const { return dir; }
    const BlockPlot6& plotTree() const { return tree; }
    const ConfigFloor6& floor() const { return floorConfig; }
    const ConfigModel6& model() const { return modelConfig; }
    const std::string& layerName() const { return name; }
    int layerKind() const { return dir.layerKind(); }

    // Plots (tree nodes) that have a record, ascending.
    std::vector<int> plots() const;

    // Decodes a plot's record (kept until another plot is read). False with
    // lastError() when the plot has no record or the record is corrupt.
    bool readPlot(int plot);
    const PlotDecoder6& decoder() const { return plotDecoder; }

    // Appends the plot's objects to the set with identities (sheet, plot,
    // meat, category).
    bool loadPlot(int plot, MpvElements<int32_t>& set, uint16_t sheet, uint16_t category = 255);
    // One object by plot and number.
    bool loadObject(int plot, uint16_t meat, MpvObject<int32_t>& out);

private:
    bool fail(const std::string& reason);
    bool readHeader();
    // Reads [offset, offset + size) of the file into buffer; throws MefFormatError.
    void readRange(uint32_t offset, uint32_t size, std::vector<uint8_t>& buffer);
    uint32_t sectionEnd(uint32_t offset) const;

    std::unique_ptr<filedriver::FileDriver> file;
    std::vector<uint8_t> memory;
    bool inMemory = false;
    uint32_t fileSize = 0;
    std::string error;
    std::string source;

    BlockFile6 dir;
    BlockPlot6 tree;
    ConfigFloor6 floorConfig;
    ConfigModel6 modelConfig;
    std::string name;
    std::vector<uint32_t> recordStarts;  // sorted record offsets
    uint32_t entityEnd = 0;

    int currentPlot = -1;
    PlotDecoder6 plotDecoder;
    std::vector<uint8_t> buffer;
};

}  // namespace magma

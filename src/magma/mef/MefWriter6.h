#pragma once
// The writer of a graphic entity file "import.mef" (format 6). Layout, in
// this order and without gaps:
//
//   directory        BlockFile6: entries "PLOT", "CONFIG", "ENTITY"
//   "PLOT"           BlockPlot6: the plot tree with every plot's extent and
//                    the absolute offset of its record
//   "CONFIG"         ConfigFloor6, ConfigModel6, the layer name as 8-bit
//                    characters with one zero byte
//   "ENTITY"         the plot records (BoxWriter6.h) of all plots, in
//                    ascending plot order
//
// Driving: construct with the configuration built from the import styles
// (MefConfig6.h); per plot, in ascending plot order, beginPlot with the
// plot's snapped box, addObject for each of its objects in cache order and
// endPlot, which returns the meat of every object written in written order
// (the position in that list is the object's new meat; an object missing
// from it was not written and gets 0xFFFF); then finish with the output path.
//
// Plot records collect in the scratch file "~zarn#11.box" of the run's
// temporary folder; finish sizes the plot tree and the configuration in
// memory, writes the directory, tree and configuration and appends the
// records. The scratch file is deleted by finish and on destruction; a
// writer made while another one is alive takes the name "~zarn#11-<n>.box".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "magma/cache/PlotTree.h"
#include "magma/mef/BlockPlot6.h"
#include "magma/mef/BoxWriter6.h"
#include "magma/mef/ConfigFloor6.h"
#include "magma/mef/ConfigModel6.h"
#include "magma/mef/PlotParams6.h"
#include "magma/model/MpvObject.h"

namespace magma {

class MefWriter6 {
public:
    // Creates the scratch file (throws zarn::exception when that fails).
    MefWriter6(int layerKind, const ConfigFloor6& floor, const ConfigModel6& model,
               const std::string& layerName = std::string());
    ~MefWriter6();
    MefWriter6(const MefWriter6&) = delete;
    MefWriter6& operator=(const MefWriter6&) = delete;

    // Starts a plot. A plot number not above the last one begun (or above
    // 65534), or a call after finish, starts nothing and gives empty
    // parameters (valid() false).
    // Throws when the previous plot was not ended.
    PlotParams6 beginPlot(int plot, const PlotRect& box);
    // Encodes an object of the current plot; false when it is not taken or
    // no plot is open. Errors of the encoding are thrown (BoxWriter6.h).
    bool addObject(const MpvView<int32_t>& object, uint16_t meat);
    // Writes the current plot's record; the meat of every object written, in
    // written order. Empty when no plot is open.
    std::vector<uint16_t> endPlot();
    // Assembles the file, once; false (no file written) when no plot record
    // was written or the writer has finished before. Throws when a plot is still open or a file fails.
    bool finish(const std::u16string& path);

    // Objects left out because a box of their plot could not hold them
    // (BoxWriter6::write), of every plot ended so far.
    const std::vector<BoxWriter6::LeftOut>& leftOut() const { return leftOutObjects; }

    int layerKind() const { return kind; }
    const BlockPlot6& plotTree() const { return tree; }

private:
    void removeScratch();

    int kind;
    ConfigFloor6 floor;
    ConfigModel6 model;
    std::string name;
    std::u16string scratchPath;
    filedriver::FileDriver scratch;
    uint32_t scratchSize = 0;
    BlockPlot6 tree;
    int lastPlot = -1;
    bool finished = false;
    std::vector<BoxWriter6::LeftOut> leftOutObjects;
    std::unique_ptr<BoxWriter6> current;
    ByteWriter recordBuffer;
};

}  // namespace magma

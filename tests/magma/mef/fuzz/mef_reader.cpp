// libFuzzer target for the graphic entity file reader. An input that starts
// with 'R' is one plot record (the next byte chooses the layer kind);
// anything else is a whole file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "magma/mef/ByteBuffer.h"
#include "magma/model/MpvElements.h"
#include "magma/reader/MefReader6.h"
#include "magma/reader/PlotDecoder6.h"

namespace {

void decodeRecord(const uint8_t* data, size_t size) {
    static const int kinds[] = {1, 2, 4, 8, 16, 32};
    magma::PlotDecoder6 decoder(kinds[data[0] % 6]);
    try {
        decoder.decode(data + 1, size - 1);
    } catch (const magma::MefFormatError&) {
        return;
    }
    magma::MpvElements<int32_t> set;
    decoder.appendTo(set, 3, 1, 255);
}

void readFile(const uint8_t* data, size_t size) {
    magma::MefReader6 reader;
    if (!reader.openMemory(std::vector<uint8_t>(data, data + size))) return;
    for (int plot : reader.plots()) {
        magma::MpvElements<int32_t> set;
        reader.loadPlot(plot, set, 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 'R') decodeRecord(data + 1, size - 1);
    else readFile(data, size);
    return 0;
}

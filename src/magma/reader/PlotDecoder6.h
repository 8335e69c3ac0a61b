#pragma once
// Decodes one plot record of a graphic entity file (format 6) back into map
// objects. The record layout is described in magma/mef/BoxWriter6.h: chunks
// "S" (plot information and box records), "T" (labels or texts), "H" (house
// points of texts), "L" (link reference codes, house numbers and texts) and
// "P" (pictures); unknown chunks are skipped. An object's number within the
// plot (its meat) is its position in the record, counted from 0.
//
// What the record does not keep comes back as follows: icons, texts and
// marks get flags 0; an area gets its closing vertex again; a line written
// from a single vertex has two equal vertices; a mark's picture format is
// "png_file" when its bytes begin with the PNG signature, else "raw_pixels".
// Positions are those of the plot's grid (2^shift units), house points those
// of an 8-unit grid.
//
// decode never reads outside the record: truncated or inconsistent data
// throws MefFormatError.
#include <cstdint>
#include <string_view>
#include <vector>

#include "magma/mef/ByteBuffer.h"
#include "magma/mef/PlotInfo6.h"
#include "magma/model/HouseNumbers.h"
#include "magma/model/MpvElements.h"
#include "magma/model/MpvObject.h"

namespace magma {

class PlotDecoder6 {
public:
    explicit PlotDecoder6(int layerKind = 0) : kind(layerKind) {}
    void setLayerKind(int layerKind) { kind = layerKind; }
    int layerKind() const { return kind; }

    // Parses a plot record (the bytes are copied).
    void decode(const uint8_t* data, size_t size);

    size_t count() const { return objects.size(); }
    const PlotInfo6& info() const { return plotInfo; }

    // The object numbered `meat`, with the given identity.
    void object(size_t meat, MpvObject<int32_t>& out) const;
    // Appends every object of the plot, with identities (sheet, plot, meat,
    // category), to the set.
    void appendTo(MpvElements<int32_t>& set, uint16_t sheet, uint16_t plot, uint16_t category) const;

private:
    struct Decoded {
        uint8_t style = 0;
        uint8_t flags = 0;
        uint32_t firstPoint = 0;
        uint32_t pointCount = 0;
        int32_t text = -1;      // label, text or first text: byte offset in `bytes`
        int32_t second = -1;    // second text of a link
        int32_t house = -1;     // index into houses
        int32_t houseFormat = 0;
        uint32_t picture = 0;   // byte offset and size in `bytes`
        uint32_t pictureSize = 0;
    };

    void decodeShapes(ByteReader in);
    void decodeTexts(ByteReader in);
    void decodeHouses(ByteReader in);
    void decodePictures(ByteReader in);
    void decodeLinks(ByteReader in);
    void readCount(ByteReader& in) const;
    int32_t textAt(const uint8_t* at) const { return int32_t(at - bytes.data()); }
    std::u16string textOf(int32_t offset) const;
    void textInto(int32_t offset, std::u16string& out) const;
    MpvBase<int32_t> baseOf(size_t meat) const;

    int kind;
    std::vector<uint8_t> bytes;
    PlotInfo6 plotInfo;
    std::vector<Decoded> objects;
    std::vector<TmPoint<int32_t>> points;
    std::vector<std::vector<uint8_t>> houses;  // in the model's byte form
};

}  // namespace magma

#include "tie_deps/RelationScan.h"

#include <algorithm>

#include "tie/engine/littleEndian.h"
#include "tie/engine/relationTtr2.h"
#include "tie/tieError.h"

namespace tie_deps {

RelationScan::RelationScan(tie_engine::relationTtr2& relation, const std::vector<size_t>& wanted)
    : rel(relation), values(wanted.size())
{
    const auto& headers = rel.columnHeaders();
    int lastStreamed = -1;
    for (size_t i : wanted) {
        if (headers.at(i).flags & tie_engine::flagBitStream)
            lastStreamed = std::max(lastStreamed, int(i));
    }
    // The stream holds the texts of a record column after column: the ones
    // before the last wanted are decoded too.
    std::vector<tie_engine::colTTR*> byColumn(headers.size(), nullptr);
    for (size_t i = 0; i < headers.size(); ++i) {
        const bool decoded = (headers[i].flags & tie_engine::flagBitStream) && int(i) <= lastStreamed &&
                              !(headers[i].flags & tie_engine::flagUniq);
        if (!decoded && std::find(wanted.begin(), wanted.end(), i) == wanted.end())
            continue;
        tie_engine::ACompress* codec = decoded ? rel.codecFor(headers[i]) : nullptr;
        owned.push_back(tie_engine::makeColumn(headers[i], ctx, codec));
        byColumn[i] = owned.back().get();
        if (byColumn[i] && byColumn[i]->isBitStream())
            streamed.push_back(byColumn[i]);
    }
    for (size_t k = 0; k < wanted.size(); ++k) {
        // A column asked for again gets the value of its first place.
        const size_t first = size_t(std::find(wanted.begin(), wanted.end(), wanted[k]) - wanted.begin());
        repeats.push_back(first);
        outputs.push_back(first == k ? byColumn[wanted[k]] : nullptr);
        if (outputs.back())
            outputs.back()->bindOutput(&values[k]);
        else
            values[k].setType(headers[wanted[k]].valueType());
    }
    uint32_t size = 0;
    filedriver::FileDriver& handle = rel.readHandle(size);
    records.open(handle, size);
    variable.open(handle, size);
}

RelationScan::~RelationScan() = default;

bool RelationScan::readBytes(uint64_t offset, uint32_t length, const uint8_t*& data)
{
    uint32_t got = 0;
    data = variable.at(uint64_t(rel.header().varStart) + offset, length, got);
    return got == length && (length == 0 || data != nullptr);
}

void RelationScan::run(const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit)
{
    const tie_engine::ttrHeader& hdr = rel.header();
    static const uint8_t empty[4] = {0, 0, 0, 0};
    // A record's texts lie within max_varitem_size bytes; a few bytes more
    // (where the area has them) let a decoder load its windows near their
    // end in one go.
    const uint32_t streamBytes = std::max<uint32_t>(hdr.maxVarItem, 4);
    const uint32_t streamWindow = uint32_t(std::min<uint64_t>(uint64_t(streamBytes) + 8, UINT32_MAX));
    for (uint32_t record = 0; record < hdr.recordCount; ++record) {
        const uint8_t* rec = empty;
        if (hdr.recordSize != 0) {
            uint32_t got = 0;
            rec = records.at(hdr.dataStart + uint64_t(record) * hdr.recordSize, hdr.recordSize, got);
            if (rec == nullptr)
                TIE_THROW("cursorTtr2r::eval  cannot seek a record from file '%ls'", rel.path().c_str());
            if (got != hdr.recordSize)
                TIE_THROW("cursorTtr2r::eval  cannot read a record from file '%ls'", rel.path().c_str());
        }
        ctx.rowNumber = record;
        if (!streamed.empty()) {
            const uint32_t bitStart = tie_engine::getU32(rec);
            uint32_t length = 0;
            const uint8_t* bytes = variable.at(uint64_t(hdr.varStart) + bitStart / 8, streamWindow, length);
            if (bytes == nullptr)
                TIE_THROW("colTTRCommonVar::parse cannot seek");
            tie_engine::bitReader stream(bytes, std::min(length, streamBytes), uint64_t(bitStart / 8) * 8, bitStart,
                                         length);
            for (tie_engine::colTTR* column : streamed)
                column->parse(stream);
        }
        for (tie_engine::colTTR* column : outputs) {
            if (column) {
                column->readRecord(rec);
                column->setValue(*this);
            }
        }
        for (size_t k = 0; k < values.size(); ++k) {
            if (repeats[k] != k)
                values[k] = values[repeats[k]];
        }
        visit(record, values);
    }
}

}  // namespace tie_deps

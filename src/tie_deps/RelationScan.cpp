/*
 * Reads a TTR relation's records straight from its file and hands each record's wanted values to a
 * visitor. The constructor builds decoders for the wanted columns and for the bit-stream columns
 * up to the last wanted one, binding their outputs into values. run() cuts the records into runs.
 * With two or more workers, scan() decodes one run while readAhead() fills the other buffer with
 * the next run's bytes through a second file handle.
 */
#include "tie_deps/RelationScan.h"

#include <algorithm>

#include "filedriver/FileDriver.h"
#include "tie/engine/littleEndian.h"
#include "tie/engine/relationTtr2.h"
#include "tie/tieError.h"
#include "zarn/WorkerPool.h"

namespace tie_deps {

RelationScan::RelationScan(tie_engine::relationTtr2& relation, const std::vector<size_t>& wanted,
                           unsigned threadCount, uint32_t recordsPerRun)
    : rel(relation), threads(threadCount), perRun(recordsPerRun), values(wanted.size())
{
    const auto& headers = rel.columnHeaders();
    // Stays -1 when no wanted column is streamed, and then no stream column is decoded.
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
        // streamed keeps column order, which is the order scan() parses the stream in.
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
    fileSize = size;
    records.open(handle, size);
    variable.open(handle, size);
    // A record's texts lie within max_varitem_size bytes; a few bytes more
    // (where the area has them) let a decoder load its windows near their
    // end in one go.
    streamBytes = std::max<uint32_t>(rel.header().maxVarItem, 4);
    // maxVarItem 100 gives streamBytes 100 and a window of 108 bytes; streamBytes is never below
    // 4.
    streamWindow = uint32_t(std::min<uint64_t>(uint64_t(streamBytes) + 8, UINT32_MAX));
}

RelationScan::~RelationScan() = default;

bool RelationScan::readBytes(uint64_t offset, uint32_t length, const uint8_t*& data)
{
    // offset counts from the start of the variable area. The current run's prefetched stream
    // answers first, then the file reader, and a short read fails.
    const uint64_t at = uint64_t(rel.header().varStart) + offset;
    if (current && (data = current->stream.at(at, length)) != nullptr)
        return true;
    uint32_t got = 0;
    data = variable.at(at, length, got);
    return got == length && (length == 0 || data != nullptr);
}

void RelationScan::run(const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit)
{
    const tie_engine::ttrHeader& hdr = rel.header();
    const uint32_t count = hdr.recordCount;
    // Set once and then kept: with a record size of 16 a run holds runBytes / 16 records, and a
    // record size of 0 gives runBytes records.
    if (perRun == 0)
        perRun = hdr.recordSize == 0 ? runBytes : std::max<uint32_t>(1, runBytes / hdr.recordSize);
    const unsigned workers = threads == 0 ? zarn::WorkerPool::cores() : threads;
    // With one worker, or with all records in a single run, the records are decoded in place and
    // nothing is read ahead.
    if (workers < 2 || count <= perRun) {
        scan(nullptr, 0, count, visit);
        return;
    }
    // Round k decodes run k (the first one without reading ahead) while
    // run k + 1 is read into the other buffer.
    zarn::WorkerPool pool(2);
    Run runs[2];
    // count 25, perRun 10: [0, 10) decodes while [10, 20) is read into runs[1]; [10, 20) decodes
    // from runs[1] while [20, 25) fills runs[0]; [20, 25) decodes alone. The buffer being filled
    // is never the one being scanned.
    for (uint32_t first = 0, round = 0; first < count; ++round) {
        const uint32_t end = count - first > perRun ? first + perRun : count;
        const uint32_t nextEnd = count - end > perRun ? end + perRun : count;
        const Run* ahead = round == 0 ? nullptr : &runs[round % 2];
        Run& next = runs[(round + 1) % 2];
        pool.forEach(end < count ? 2 : 1, [&](size_t task, unsigned) {
            if (task == 0)
                scan(ahead, first, end, visit);
            else
                readAhead(next, end, nextEnd);
        });
        first = end;
    }
}

void RelationScan::readAhead(Run& run, uint32_t first, uint32_t end) noexcept
{
    // Reset first: a span left empty makes scan() read those bytes through its own readers.
    run.records.got = 0;
    run.stream.got = 0;
    try {
        // The read-ahead has its own handle, opened on first use and separate from the one records
        // and variable read through.
        if (!aheadFile)
            aheadFile = std::make_unique<filedriver::FileDriver>(rel.path(), filedriver::OpenRead);
        const tie_engine::ttrHeader& hdr = rel.header();
        const uint64_t from = hdr.dataStart + uint64_t(first) * hdr.recordSize;
        readSpan(run.records, from, from + uint64_t(end - first) * hdr.recordSize);
        if (streamed.empty() || hdr.recordSize < 4)
            return;
        // The stretch of the bit stream the records point into, when it is
        // not much longer than their share.
        uint64_t low = UINT64_MAX;
        uint64_t high = 0;
        for (uint32_t record = first; record < end; ++record) {
            const uint8_t* rec = run.records.at(hdr.dataStart + uint64_t(record) * hdr.recordSize, hdr.recordSize);
            if (rec == nullptr)
                break;
            // A record's first 4 bytes give the bit offset of its texts within the variable area.
            const uint64_t offset = uint64_t(hdr.varStart) + tie_engine::getU32(rec) / 8;
            low = std::min(low, offset);
            high = std::max(high, offset);
        }
        // A stretch wider than streamSpread runs is not read, and each record's texts then come
        // from the file reader.
        if (low <= high && high - low <= uint64_t(streamSpread) * runBytes)
            readSpan(run.stream, low, high + streamWindow);
    } catch (...) {
        // The scan reads these records itself and meets the failure there.
        run.records.got = 0;
        run.stream.got = 0;
    }
}

void RelationScan::readSpan(Span& span, uint64_t start, uint64_t end)
{
    end = std::min<uint64_t>(end, fileSize);
    span.start = start;
    span.got = 0;
    if (start >= end)
        return;
    if (span.bytes.size() < end - start)
        span.bytes.resize(size_t(end - start));
    span.got = aheadFile->readAt(int32_t(start), span.bytes.data(), uint32_t(end - start));
}

void RelationScan::scan(const Run* ahead, uint32_t first, uint32_t end,
                        const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit)
{
    const tie_engine::ttrHeader& hdr = rel.header();
    static const uint8_t empty[4] = {0, 0, 0, 0};
    // Lets readBytes() use this run's prefetched stream; it is cleared once the run ends.
    current = ahead;
    for (uint32_t record = first; record < end; ++record) {
        // With a record size of 0, every record reads as four zero bytes, so its bit offset is 0.
        const uint8_t* rec = empty;
        if (hdr.recordSize != 0) {
            const uint64_t offset = hdr.dataStart + uint64_t(record) * hdr.recordSize;
            rec = ahead ? ahead->records.at(offset, hdr.recordSize) : nullptr;
            if (rec == nullptr) {
                uint32_t got = 0;
                rec = records.at(offset, hdr.recordSize, got);
                if (rec == nullptr)
                    TIE_THROW("cursorTtr2r::eval  cannot seek a record from file '%ls'", rel.path().c_str());
                if (got != hdr.recordSize)
                    TIE_THROW("cursorTtr2r::eval  cannot read a record from file '%ls'", rel.path().c_str());
            }
        }
        ctx.rowNumber = record;
        if (!streamed.empty()) {
            const uint32_t bitStart = tie_engine::getU32(rec);
            const uint64_t offset = uint64_t(hdr.varStart) + bitStart / 8;
            uint32_t length = 0;
            const uint8_t* bytes = nullptr;
            // The window is streamWindow bytes from the byte that holds bitStart, shortened at the
            // file's end. It comes from the prefetched stretch when that covers it.
            if (ahead && offset < fileSize) {
                length = uint32_t(std::min<uint64_t>(streamWindow, fileSize - offset));
                bytes = ahead->stream.at(offset, length);
            }
            if (bytes == nullptr)
                bytes = variable.at(offset, streamWindow, length);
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
        // values is overwritten by the next record, so the visitor must copy whatever it keeps.
        visit(record, values);
    }
    current = nullptr;
}

}  // namespace tie_deps

#pragma once
// Reads some columns of every record of a relation file, in record order,
// straight from the file: the fixed records and the bit stream of variable
// texts each go through one block reader that grows its blocks while the
// reads go forward, and only the wanted columns (with the bit-stream columns
// before them, which the stream is read through) are decoded. What a reading
// cursor without a predicate gives, without the cursor's predicate, index
// and output machinery: for reading a whole relation once.
//
// With a second core, the next run of records (their fixed bytes and the
// stretch of the bit stream they point into) is read ahead by a worker
// (zarn::WorkerPool) while the current run is decoded: inside an archive the
// reading is mostly inflating blocks. The records are visited in order on
// one thread at a time, with the same values as when everything is read on
// the caller's thread, and a damaged file fails with the same message: what
// the reading ahead missed or could not read is read again where it is
// needed. (How many records are visited before the failure depends on how
// much is read at a time, with or without reading ahead.)
//
//   tie_deps::RelationScan scan(*relation, {relation->attrIdx("NAME")});
//   scan.run([](uint32_t record, const std::vector<tie::atom>& values) { ... });
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tie/atom.h"
#include "tie/engine/colTTR.h"
#include "tie/engine/cursorTtr.h"

namespace filedriver {
class FileDriver;
}

namespace tie_engine {
class relationTtr2;
}

namespace tie_deps {

class RelationScan : private tie_engine::varSource {
public:
    // The wanted columns by attribute position. threads: the workers of the
    // scan, the caller's thread included; 0 for one per core, 1 to read
    // nothing ahead. recordsPerRun: the records read ahead at a time; 0 for
    // about runBytes of them. Throws tie::tieError when the relation's file
    // cannot be opened.
    RelationScan(tie_engine::relationTtr2& relation, const std::vector<size_t>& wanted, unsigned threads = 0,
                 uint32_t recordsPerRun = 0);
    ~RelationScan() override;

    // Calls visit with the record number and the wanted columns' values (in
    // the order asked) of every record. Throws tie::tieError on a damaged
    // file, with the reading cursor's messages.
    void run(const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit);

    // Records of one run read ahead: about this many bytes of them.
    static constexpr uint32_t runBytes = 256 * 1024;
    // A run's stretch of the bit stream is read ahead when it is at most
    // this many times runBytes long (the texts of records written in order
    // follow each other).
    static constexpr uint32_t streamSpread = 16;

private:
    // Bytes of the file read ahead: [start, start + got).
    struct Span {
        uint64_t start = 0;
        uint32_t got = 0;
        std::vector<uint8_t> bytes;
        const uint8_t* at(uint64_t offset, uint64_t length) const
        {
            return offset >= start && offset + length <= start + got ? bytes.data() + (offset - start) : nullptr;
        }
    };
    // A run of records read ahead: their fixed bytes and their stretch of
    // the bit stream.
    struct Run {
        Span records;
        Span stream;
    };

    bool readBytes(uint64_t offset, uint32_t length, const uint8_t*& data) override;
    // Reads what the records [first, end) need into run; never throws (what
    // is not read is read again by the scan).
    void readAhead(Run& run, uint32_t first, uint32_t end) noexcept;
    void readSpan(Span& span, uint64_t start, uint64_t end);
    // Decodes and visits the records [first, end), taking their bytes from
    // ahead where it holds them.
    void scan(const Run* ahead, uint32_t first, uint32_t end,
              const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit);

    tie_engine::relationTtr2& rel;
    unsigned threads;
    uint32_t perRun;
    uint32_t fileSize = 0;
    uint32_t streamBytes = 0;   // the most bytes of one record's texts
    uint32_t streamWindow = 0;  // what a record's texts are read with
    tie_engine::blockReader records;
    tie_engine::blockReader variable;
    std::unique_ptr<filedriver::FileDriver> aheadFile;  // the reading ahead's own handle
    const Run* current = nullptr;                       // the run being decoded
    tie_engine::recordContext ctx;
    std::vector<std::unique_ptr<tie_engine::colTTR>> owned;
    std::vector<tie_engine::colTTR*> streamed;  // bit-stream columns to decode, in column order
    std::vector<tie_engine::colTTR*> outputs;   // in the order asked; null for a repeat
    std::vector<size_t> repeats;                // per place asked: the first place of its column
    std::vector<tie::atom> values;              // in the order asked
};

}  // namespace tie_deps

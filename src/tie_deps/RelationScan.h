#pragma once
// Reads some columns of every record of a relation file, in record order,
// straight from the file: the fixed records and the bit stream of variable
// texts each go through one block reader that grows its blocks while the
// reads go forward, and only the wanted columns (with the bit-stream columns
// before them, which the stream is read through) are decoded. What a reading
// cursor without a predicate gives, without the cursor's predicate, index
// and output machinery: for reading a whole relation once.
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

namespace tie_engine {
class relationTtr2;
}

namespace tie_deps {

class RelationScan : private tie_engine::varSource {
public:
    // The wanted columns by attribute position. Throws tie::tieError when the
    // relation's file cannot be opened.
    RelationScan(tie_engine::relationTtr2& relation, const std::vector<size_t>& wanted);
    ~RelationScan() override;

    // Calls visit with the record number and the wanted columns' values (in
    // the order asked) of every record. Throws tie::tieError on a damaged
    // file, with the reading cursor's messages.
    void run(const std::function<void(uint32_t, const std::vector<tie::atom>&)>& visit);

private:
    bool readBytes(uint64_t offset, uint32_t length, const uint8_t*& data) override;

    tie_engine::relationTtr2& rel;
    tie_engine::blockReader records;
    tie_engine::blockReader variable;
    tie_engine::recordContext ctx;
    std::vector<std::unique_ptr<tie_engine::colTTR>> owned;
    std::vector<tie_engine::colTTR*> streamed;  // bit-stream columns to decode, in column order
    std::vector<tie_engine::colTTR*> outputs;   // in the order asked; null for a repeat
    std::vector<size_t> repeats;                // per place asked: the first place of its column
    std::vector<tie::atom> values;              // in the order asked
};

}  // namespace tie_deps

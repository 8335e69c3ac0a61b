/*
 * Reads the records of a relation file that satisfy predicates, and appends records to a newly
 * created one. blockReader hands out byte ranges either straight from a memory mapping or from a
 * block it reads through the shared handle, which grows while reads go forward. cursorTtr2r needs
 * firstRecord before nextRecord: firstRecord binds predicate arguments to one atom per attribute,
 * builds the column readers it needs and picks indexes. seekMatch and step then walk the
 * candidates, while eval reads each fixed-size record and decodes its bit stream only as far as
 * needed. cursorTtr2c turns each row into a fixed-size record plus bits of a shared stream, queues
 * both in memory, and on close appends the stream as the variable area after the records and
 * rewrites the header.
 */
#include "tie/engine/cursorTtr.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "tie/engine/relationTtr2.h"
#include "tie/node.h"
#include "tie/tieError.h"

namespace tie_engine {

namespace {

// Upper bound of a block that grows during a forward scan.
constexpr uint32_t blockSize = 256 * 1024;
// Size a forward-growing block starts from; also how far past the current block a read may start
// and still count as going forward.
constexpr uint32_t firstBlockSize = 8 * 1024;
constexpr uint32_t lookupBlockSize = 128;  // a read that does not go on from the last block
// Amount of queued record bytes, or of buffered stream bytes, that triggers a write.
constexpr size_t flushSize = 1024 * 1024;
// Largest total size appendRecord lets the file reach; positions go to the file driver as int32_t,
// which this keeps in range.
constexpr uint64_t fileLimit = 0x7FFFFFFF;


uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// --- blockReader.

void blockReader::open(filedriver::FileDriver& handle, uint32_t size) {
    // Forgets any cached block and mapping, so bytes of an earlier file are never served from the
    // cache.
    file = &handle;
    fileSize = size;
    blockStart = 0;
    blockLength = 0;
    mapping = nullptr;
    mappingLength = 0;
}

void blockReader::useMapping(const uint8_t* bytes, uint32_t length) {
    mapping = bytes;
    // A mapping longer than the file is clipped to the file size; a null mapping clears it, and
    // at() then reads through the handle again.
    mappingLength = bytes == nullptr ? 0 : std::min(length, fileSize);
}

const uint8_t* blockReader::at(uint64_t offset, uint32_t length, uint32_t& got) {
    got = 0;
    // Mapped bytes need no copy: the pointer goes into the mapping and got is clipped to its end.
    if (mapping != nullptr) {
        if (offset >= mappingLength)
            return nullptr;
        got = uint32_t(std::min<uint64_t>(length, mappingLength - offset));
        return mapping + offset;
    }
    if (offset >= fileSize)
        return nullptr;
    length = uint32_t(std::min<uint64_t>(length, fileSize - offset));
    // Cache hit: the whole clipped range already lies in the block read before.
    if (offset >= blockStart && offset + length <= blockStart + blockLength) {
        got = length;
        return block.data() + (offset - blockStart);
    }
    // Blocks grow from small to large while the reads go forward through
    // the file: a lookup of a few rows reads little, a scan reads big blocks.
    const bool forward = blockLength != 0 && offset >= blockStart && offset <= blockStart + blockLength + firstBlockSize;
    // Example: the first read is never forward and fetches 128 bytes; a read within 8 KiB after
    // that block then fetches max(256, 8192) = 8192, the next ones 16384, 32768 and so on up to
    // 262144; a read anywhere else drops back to 128.
    uint32_t next = forward ? std::min(std::max(2 * blockLength, firstBlockSize), blockSize) : lookupBlockSize;
    // Never less than the caller asked for, and never past the end of the file.
    uint32_t want = uint32_t(std::min<uint64_t>(std::max(next, length), fileSize - offset));
    if (block.size() < want)
        block.resize(want);
    if (file == nullptr)
        return nullptr;
    blockStart = offset;
    // The block keeps what readAt returned, which may be short, and got reports at most that.
    blockLength = file->readAt(int32_t(offset), block.data(), want);
    got = std::min(length, blockLength);
    return block.data();
}

// --- Reading.

cursorTtr2r::cursorTtr2r(relationTtr2* owner, curInfo* info) : rel(owner), description(info) {
    // One atom per attribute, typed from its column header; each output copies the type of the
    // attribute it names, and at() throws on an output index beyond the attributes.
    values.resize(rel->attributes().size());
    for (size_t i = 0; i < values.size(); ++i)
        values[i].setType(rel->columnHeaders()[i].valueType());
    outputValues.resize(description->request().outputs.size());
    for (size_t i = 0; i < outputValues.size(); ++i)
        outputValues[i].setType(values.at(description->request().outputs[i]).type);
    uint32_t size = 0;
    // Both readers share the relation's single read handle and file size: records reads the
    // fixed-size rows, variable the bit-stream area.
    filedriver::FileDriver& handle = rel->readHandle(size);
    records.open(handle, size);
    variable.open(handle, size);
}

cursorTtr2r::~cursorTtr2r() = default;

relation* cursorTtr2r::owner() const { return rel; }

void cursorTtr2r::bindPredicate(tie::predicate* p, bool evaluated) {
    // Evaluated predicates are tested by eval and their attributes join tested; bind-only ones
    // just get their arguments bound and their attributes read.
    if (p == nullptr)
        return;
    if (evaluated)
        predicates.push_back(p);
    std::vector<tie::argNode*> args;
    p->collectArguments(args);
    const cursorRequest& request = description->request();
    for (tie::argNode* a : args) {
        if (a->isParameter())
            continue;
        const std::string& named = a->relationName();
        // The relation's own name counts only when the request does not restrict matching to a
        // nonempty alias; the alias and the other names always count.
        const bool byName = named == rel->name() && !(request.aliasOnly && !request.relationAlias.empty());
        if (!byName && named != request.relationAlias &&
            std::find(request.otherNames.begin(), request.otherNames.end(), named) == request.otherNames.end())
            continue;
        // Unbound first, so an argument naming this relation but an attribute it lacks is left
        // without a value rather than keeping an earlier binding.
        a->bind(nullptr);
        for (size_t i = 0; i < rel->attributes().size(); ++i) {
            if (rel->attributes()[i].name == a->attributeName()) {
                a->bind(&values[i]);
                needed.push_back(i);
                if (evaluated)
                    tested.push_back(i);
                break;
            }
        }
    }
}

bool cursorTtr2r::firstRecord(tie::predicate* extra) {
    // Everything is rebuilt on each call, so the cursor can restart with a different extra
    // predicate.
    predicates.clear();
    needed = description->request().outputs;
    tested.clear();
    bindPredicate(extra, true);
    bindPredicate(description->request().predicate, true);
    for (tie::predicate* p : description->request().bindOnly)
        bindPredicate(p, false);
    // Sorted and deduplicated because binary_search and set_difference below need sorted ranges;
    // untested ends up as the needed attributes that no predicate tests.
    std::sort(needed.begin(), needed.end());
    needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
    std::sort(tested.begin(), tested.end());
    tested.erase(std::unique(tested.begin(), tested.end()), tested.end());
    untested.clear();
    std::set_difference(needed.begin(), needed.end(), tested.begin(), tested.end(), std::back_inserter(untested));

    const auto& headers = rel->columnHeaders();
    columns.clear();
    columns.resize(headers.size());
    // -1 means no bit-stream column, which makes decodeUpTo do nothing.
    lastBitColumn = -1;
    lastTestedBitColumn = -1;
    for (size_t i : needed) {
        if (headers[i].flags & flagBitStream)
            lastBitColumn = std::max(lastBitColumn, int(i));
    }
    for (size_t i : tested) {
        if (headers[i].flags & flagBitStream)
            lastTestedBitColumn = std::max(lastTestedBitColumn, int(i));
    }
    for (size_t i = 0; i < headers.size(); ++i) {
        bool isNeeded = std::binary_search(needed.begin(), needed.end(), i);
        // Stream fields lie in column order, so every non-uniq bit-stream column up to the last
        // needed one gets a reader and is parsed to move the stream on, even when its value is
        // unwanted; needing only bit column 5 still builds readers for bit columns 2 and 4.
        bool decodes = (headers[i].flags & flagBitStream) && int(i) <= lastBitColumn &&
                       !(headers[i].flags & flagUniq);
        if (!isNeeded && !decodes)
            continue;
        ACompress* codec = (headers[i].flags & flagBitStream) ? rel->codecFor(headers[i]) : nullptr;
        columns[i] = makeColumn(headers[i], ctx, codec);
        // Only needed columns write into values; the others only parse.
        if (columns[i] && isNeeded)
            columns[i]->bindOutput(&values[i]);
    }
    current = 0;
    // When an index is chosen, current jumps to its first candidate, and an empty candidate list
    // ends the search at once.
    const bool indexed = indexes.choose(*rel, values, predicates, description->request().earlierRowsFixed);
    // Index lookups jump about the file: they read the file's bytes in
    // memory where it can be mapped; scans read it block by block.
    const uint8_t* mapped = nullptr;
    uint32_t mappedSize = 0;
    if (indexed)
        mapped = rel->readMapping(mappedSize);
    // Set on every call, so a scan that follows an indexed call reads through blocks again.
    records.useMapping(mapped, mappedSize);
    variable.useMapping(mapped, mappedSize);
    if (indexed) {
        int64_t first = indexes.first();
        if (first < 0) {
            positioned = false;
            return false;
        }
        current = uint32_t(first);
    }
    return seekMatch();
}

// From the current record on: the first record that satisfies the predicate,
// among those that the chosen indexes name (every record without indexes).
bool cursorTtr2r::seekMatch() {
    // Stops at the record count or, with indexes, when the candidates run out; positioned records
    // which of the two happened.
    while (current < rel->recordCount()) {
        if (eval()) {
            positioned = true;
            return true;
        }
        if (!step())
            break;
    }
    positioned = false;
    return false;
}

bool cursorTtr2r::step() {
    if (!indexes.active()) {
        // Without indexes every record is a candidate, and the loop bound in seekMatch ends the
        // scan.
        ++current;
        return true;
    }
    int64_t candidate = indexes.next();
    if (candidate < 0)
        return false;
    current = uint32_t(candidate);
    return true;
}

bool cursorTtr2r::nextRecord() {
    // Before firstRecord, or after the last match, there is nothing to advance from.
    if (!positioned)
        return false;
    if (!step()) {
        positioned = false;
        return false;
    }
    return seekMatch();
}

bool cursorTtr2r::readBytes(uint64_t offset, uint32_t length, const uint8_t*& data) {
    uint32_t got = 0;
    // Offsets count from the start of the variable area; success needs every requested byte, and
    // an empty read succeeds even without a pointer.
    data = variable.at(uint64_t(rel->header().varStart) + offset, length, got);
    return got == length && (length == 0 || data != nullptr);
}

bool cursorTtr2r::eval() {
    const ttrHeader& hdr = rel->header();
    // Computed in 64 bits so that current times recordSize cannot wrap; record 3 of 20-byte
    // records with dataStart 64 lies at 124.
    const uint64_t position = hdr.dataStart + uint64_t(current) * hdr.recordSize;
    uint32_t got = 0;
    const uint8_t* rec = nullptr;
    static const uint8_t empty[1] = {0};
    // A zero-size record needs no read; rec then points at a single zero byte.
    if (hdr.recordSize == 0) {
        rec = empty;
    } else {
        rec = records.at(position, hdr.recordSize, got);
        if (rec == nullptr)
            TIE_THROW("cursorTtr2r::eval  cannot seek a record from file '%ls'", rel->path().c_str());
        // A short read means the file ends inside this record.
        if (got != hdr.recordSize)
            TIE_THROW("cursorTtr2r::eval  cannot read a record from file '%ls'", rel->path().c_str());
    }
    ctx.rowNumber = current;
    // The columns the predicates test are read first; the others only for a
    // record that passes (the bit stream is decoded up to what is needed).
    std::optional<bitReader> stream;
    int decoded = -1;
    // Parses the bit-stream columns after the last one parsed, up to last, and creates the stream
    // on first use, so a rejected record never decodes columns that only its outputs need.
    auto decodeUpTo = [&](int last) {
        if (last <= decoded)
            return;
        if (!stream) {
            const uint32_t bitStart = getU32(rec);
            // The record's first four bytes hold the bit where its fields start in the variable
            // area; bit 83 lies in byte 10, so the stream opens at that byte with base bit 80.
            const uint64_t at = uint64_t(hdr.varStart) + bitStart / 8;
            // The record's texts lie within max_varitem_size bytes; a few
            // bytes more (where the area has them) let the decoder load its
            // windows near their end in one go.
            const uint32_t limit = std::max<uint32_t>(hdr.maxVarItem, 4);
            uint32_t length = 0;
            // Capped at UINT32_MAX so the 8 added bytes cannot wrap the 32-bit length.
            const uint8_t* bytes = variable.at(at, uint32_t(std::min<uint64_t>(uint64_t(limit) + 8, UINT32_MAX)), length);
            if (bytes == nullptr)
                TIE_THROW("colTTRCommonVar::parse cannot seek");
            stream.emplace(bytes, std::min(length, limit), uint64_t(bitStart / 8) * 8, bitStart, length);
        }
        for (int i = decoded + 1; i <= last; ++i) {
            if (columns[i] && columns[i]->isBitStream())
                columns[i]->parse(*stream);
        }
        decoded = last;
    };
    // Only the bit-stream columns up to the last tested one are decoded before the predicates run.
    decodeUpTo(lastTestedBitColumn);
    for (size_t i : tested) {
        if (columns[i]) {
            // Tested values are filled in before any predicate runs, since the predicates'
            // arguments point at these atoms.
            columns[i]->readRecord(rec);
            columns[i]->setValue(*this);
        }
    }
    for (tie::predicate* p : predicates) {
        // The first failing predicate rejects the record, and its untested columns are then never
        // read.
        if (!p->eval())
            return false;
    }
    decodeUpTo(lastBitColumn);
    for (size_t i : untested) {
        if (columns[i]) {
            columns[i]->readRecord(rec);
            columns[i]->setValue(*this);
        }
    }
    return true;
}

void cursorTtr2r::fetchRow() {
    const auto& outs = description->request().outputs;
    // Copies the values of the output attributes into outputValues, in request order.
    for (size_t i = 0; i < outs.size(); ++i)
        outputValues[i] = values[outs[i]];
}

void CursorTtrMultilingual::fetchRow() {
    cursorTtr2r::fetchRow();
    for (tie::atom& a : outputValues) {
        if (a.isNull || (a.type != tie::_wstring && a.type != tie::_wstringInd))
            continue;
        std::u16string_view text = a.wtext;
        std::u16string_view first = text.substr(0, text.find(u'|'));
        std::u16string_view chosen = first;
        size_t from = 0;
        // Example: "a|b|c" with language 2 gives "b"; language 4 finds no fourth part, and "a||c"
        // with language 2 finds an empty one, so both keep "a"; a language of 0 or less keeps the
        // first part without searching.
        for (int part = 1; language > 0; ++part) {
            const size_t bar = text.find(u'|', from);
            if (part == language) {
                std::u16string_view piece = text.substr(from, bar == std::u16string_view::npos ? bar : bar - from);
                if (!piece.empty())
                    chosen = piece;
                break;
            }
            if (bar == std::u16string_view::npos)
                break;
            from = bar + 1;
        }
        // chosen views the atom's own text, so it is copied before that text is replaced.
        a.wtext = std::u16string(chosen);
    }
}

// A reading cursor refuses every modification.
void cursorTtr2r::setRecord() { TIE_THROW("cursorTtr2r::setRecord  cannot call modifying methods"); }
void cursorTtr2r::deleteRecord() { TIE_THROW("cursorTtr2r::deleteRecord  cannot call modifying methods"); }
void cursorTtr2r::appendRecord() { TIE_THROW("cursorTtr2r::appendRecord  cannot call modifying methods"); }

// --- Inserting.

cursorTtr2c::cursorTtr2c(relationTtr2* owner, curInfo* info) : rel(owner), description(info) {
    // Opens the relation file for writing and moves the write position to its end; dataEnd starts
    // there, so records follow whatever the file already holds.
    file.open(rel->path(), filedriver::OpenReadWrite);
    int32_t end = file.seek(0, filedriver::FromEnd);
    if (end < 0)
        TIE_THROW("cursorTtr2r::firstRecord  cannot seek a record from file '%ls'", rel->path().c_str());
    dataEnd = uint32_t(end);

    const auto& headers = rel->columnHeaders();
    const auto& attrs = rel->attributes();
    const auto& inputs = description->request().inputs;
    inputValues.resize(inputs.size());
    defaults.resize(attrs.size());
    // Every column needs a kind; defaults are bound first, and the input bindings below replace
    // them for the attributes that the request supplies.
    for (size_t i = 0; i < headers.size(); ++i) {
        ACompress* codec = (headers[i].flags & flagBitStream) ? rel->codecFor(headers[i]) : nullptr;
        columns.push_back(makeColumn(headers[i], ctx, codec));
        if (!columns.back())
            TIE_THROW("cursorTtr2c::cursorTtr2c column '%s' has no column kind", headers[i].name.c_str());
        if (!attrs[i].uniq && !attrs[i].value.isNull) {
            defaults[i] = attrs[i].value;
            columns[i]->bindInput(&defaults[i]);
        }
        // Uniq and non-stream columns stay out of the stream; the others are composed in header
        // order, which is the order the reader parses them in.
        if (columns[i]->isBitStream() && !(headers[i].flags & flagUniq))
            bitColumns.push_back(columns[i].get());
    }
    for (size_t k = 0; k < inputs.size(); ++k) {
        inputValues[k].setType(attrs.at(inputs[k]).type());
        columns[inputs[k]]->bindInput(&inputValues[k]);
    }
    // The record buffer has the fixed record size; the reserves cover a flush's worth, so the
    // buffers rarely reallocate before a flush.
    record.resize(rel->header().recordSize);
    varBuffer.reserve(flushSize + flushSize / 4);
    pendingRecords.reserve(flushSize + record.size());
}

cursorTtr2c::~cursorTtr2c() = default;

relation* cursorTtr2c::owner() const { return rel; }

void cursorTtr2c::fetchRow() { TIE_THROW("cursorTtr2c::fetchRow cannot use this call"); }
void cursorTtr2c::setRecord() { TIE_THROW("cursorTtr2c::setRecord cannot use this call"); }
void cursorTtr2c::deleteRecord() { TIE_THROW("cursorTtr2c::deleteRecord cannot use this call"); }
bool cursorTtr2c::firstRecord(tie::predicate*) { TIE_THROW("cursorTtr2c::firstRecord cannot use this call"); }

uint64_t cursorTtr2c::appendBytes(const uint8_t* data, size_t length) {
    // Rounds up to a byte boundary; bit 83 becomes 88, so the bytes go at stream byte 11.
    bitPosition = (bitPosition + 7) & ~uint64_t(7);
    uint64_t offset = bitPosition / 8;
    // Makes the buffer end exactly at that aligned offset, then appends the bytes and moves the
    // bit position past them.
    varBuffer.resize(offset - varBufferBase);
    varBuffer.insert(varBuffer.end(), data, data + length);
    bitPosition += 8 * uint64_t(length);
    return offset;
}

void cursorTtr2c::compose(uint8_t* rec) {
    const uint64_t start = bitPosition;
    // The start bit goes into the record's first four bytes, where eval reads it, so it must fit
    // in 32 bits.
    if (start > 0xFFFFFFFFu)
        TIE_THROW("colTTRCommonVar::compose addon overflow");
    putU32(rec, uint32_t(start));
    bitWriter stream(varBuffer, varBufferBase * 8, start);
    for (colTTR* c : bitColumns)
        c->compose(stream);
    const uint64_t end = stream.position();
    if (end > 0xFFFFFFFFu)
        TIE_THROW("colTTRCommonVar::compose addon overflow");
    // The bytes the record's bits span: start 83 and end 200 cover bytes 10 to 24, which is 15
    // bytes. maxVarItem keeps the largest, and the reader uses it to bound each record's stream.
    uint64_t used = (end + 7) / 8 - start / 8;
    maxVarItem = uint32_t(std::max<uint64_t>(maxVarItem, used));
    bitPosition = end;
    if (varBuffer.size() >= flushSize)
        flushVariable(false);
}

void cursorTtr2c::appendRecord() {
    // Once closed, the file is finished and the cursor refuses to append.
    if (closed)
        TIE_THROW("cursorTtr2c::appendRecord the relation file '%ls' is already finished", rel->path().c_str());
    ctx.rowNumber = written;
    for (auto& c : columns)
        c->getValue(*this);
    // Zeroed so that bytes no column writes are zero in every record.
    std::fill(record.begin(), record.end(), uint8_t(0));
    for (auto& c : columns)
        c->writeRecord(record.data());
    if (!bitColumns.empty())
        compose(record.data());
    // Projected file size, made of the records written, those queued, this one and the stream
    // bytes so far; it is checked before the record is queued, and the record is also refused when
    // the count would pass 32 bits.
    uint64_t total = dataEnd + pendingRecords.size() + record.size() + (bitPosition + 7) / 8;
    if (total > fileLimit || written == 0xFFFFFFFFu)
        TIE_THROW("cursorTtr2c::appendRecord relation file '%ls' would reach 2 GiB", rel->path().c_str());
    pendingRecords.insert(pendingRecords.end(), record.begin(), record.end());
    if (pendingRecords.size() >= flushSize)
        flushRecords();
    ++written;
}

// Shared by every inserting cursor.
uint64_t cursorTtr2c::memoryBudget = 256ull * 1024 * 1024;

void cursorTtr2c::appendRow(std::span<const tie::atom> values) {
    const auto& inputs = description->request().inputs;
    if (values.size() != inputs.size())
        TIE_THROW("cursorTtr2c::appendRecord %u values given for %u inputs", unsigned(values.size()),
                  unsigned(inputs.size()));
    // Columns read the caller's atoms in place for this one record; the input bindings are
    // restored on both paths, so no column keeps pointing into the span after return.
    for (size_t k = 0; k < inputs.size(); ++k)
        columns[inputs[k]]->bindInput(&values[k]);
    try {
        appendRecord();
    } catch (...) {
        for (size_t k = 0; k < inputs.size(); ++k)
            columns[inputs[k]]->bindInput(&inputValues[k]);
        throw;
    }
    for (size_t k = 0; k < inputs.size(); ++k)
        columns[inputs[k]]->bindInput(&inputValues[k]);
}

void cursorTtr2c::flushRecords() {
    if (pendingRecords.empty())
        return;
    // Written at the file's current position, the end of the records so far, and dataEnd follows.
    if (file.write(pendingRecords.data(), uint32_t(pendingRecords.size())) != pendingRecords.size())
        TIE_THROW("cursorTtr2c::appendRecord cannot write to file %ls", rel->path().c_str());
    dataEnd += pendingRecords.size();
    pendingRecords.clear();
}

void cursorTtr2c::flushVariable(bool all) {
    size_t n = varBuffer.size();
    if (!all && bitPosition % 8 != 0 && n > 0)
        --n;  // the byte holding the last bits is completed by the next record
    if (n == 0)
        return;
    // Memory is used only while nothing has gone to the temporary file, so the chunks in memory
    // always come before the temporary bytes in stream order, the order writeVariableArea appends
    // them in.
    if (varInTemp == 0 && varInMemory + n <= memoryBudget) {
        // The buffer itself becomes the chunk; a partial last byte starts the next buffer.
        std::vector<uint8_t> chunk = std::move(varBuffer);
        varBuffer = std::vector<uint8_t>();
        varBuffer.reserve(flushSize + flushSize / 4);
        if (chunk.size() > n) {
            varBuffer.push_back(chunk.back());
            chunk.pop_back();
        }
        varChunks.push_back(std::move(chunk));
        varInMemory += n;
        varBufferBase += n;
        return;
    } else {
        if (!temp.isOpen())
            temp.open(u"", filedriver::OpenTemporary);
        if (temp.write(varBuffer.data(), uint32_t(n)) != n)
            TIE_THROW("colTTRwstringVar::compose cannot write to file");
        varInTemp += n;
    }
    // Like the memory path, this advances varBufferBase by n, so index 0 of the buffer stays the
    // first stream byte not yet flushed.
    varBuffer.erase(varBuffer.begin(), varBuffer.begin() + n);
    varBufferBase += n;
}

// Appends the variable area to the relation file: the bytes kept in memory,
// then those of the temporary file.
void cursorTtr2c::writeVariableArea() {
    // Runs after flushRecords, so the write position lies just past the last record.
    const std::u16string& path = rel->path();
    for (const std::vector<uint8_t>& chunk : varChunks) {
        if (file.write(chunk.data(), uint32_t(chunk.size())) != chunk.size())
            TIE_THROW("cursorTtr2r::lastRecord cannot append variable area to a file '%ls'", path.c_str());
    }
    varChunks.clear();
    if (varInTemp == 0)
        return;
    if (temp.seek(0, filedriver::FromBegin) != 0)
        TIE_THROW("cursorTtr2r::lastRecord cannot append variable area to a file '%ls'", path.c_str());
    // The temporary file is copied back from its start in flushSize pieces.
    std::vector<uint8_t> chunk(flushSize);
    for (uint64_t left = varInTemp; left > 0;) {
        uint32_t n = uint32_t(std::min<uint64_t>(left, chunk.size()));
        if (temp.read(chunk.data(), n) != n || file.write(chunk.data(), n) != n)
            TIE_THROW("cursorTtr2r::lastRecord cannot append variable area to a file '%ls'", path.c_str());
        left -= n;
    }
}

void cursorTtr2c::lastRecord() {
    // Records go first so that dataEnd is the end of the records, which becomes varStart; the
    // stream is then flushed with its partial last byte.
    flushRecords();
    flushVariable(true);
    const std::u16string& path = rel->path();
    ttrHeader hdr = rel->header();
    hdr.recordCount = written;
    hdr.varStart = uint32_t(dataEnd);
    hdr.maxVarItem = maxVarItem;

    writeVariableArea();
    // The header goes over the start of the file only after the variable area is in place,
    // followed by four bytes holding maxVarItem.
    uint8_t head[ttrHeaderSize];
    hdr.store(head);
    uint8_t maxVar[4];
    putU32(maxVar, hdr.maxVarItem);
    if (file.seek(0, filedriver::FromBegin) != 0)
        TIE_THROW("cursorTtr2r::lastRecord cannot seek a main file '%ls'", path.c_str());
    if (file.write(head, ttrHeaderSize) != ttrHeaderSize)
        TIE_THROW("cursorTtr2r::lastRecord cannot append 1 to a file '%ls'", path.c_str());
    if (file.write(maxVar, 4) != 4)
        TIE_THROW("cursorTtr2r::lastRecord cannot append 2 to a file '%ls'", path.c_str());
    if (!file.close())
        TIE_THROW("cursorTtr2r::lastRecord cannot write a file '%ls'", path.c_str());
    // The temporary file is closed only after its bytes have been copied; the relation then takes
    // the final header.
    temp.close();
    rel->finishWriting(hdr);
}

void cursorTtr2c::close() {
    if (closed)
        return;
    // Set before lastRecord, so a later close does nothing and appendRecord refuses even when
    // finishing throws.
    closed = true;
    lastRecord();
}

}  // namespace tie_engine

#pragma once
// Cursors over a relation file: cursorTtr2r reads the records that satisfy a
// predicate (a scan in record order), cursorTtr2c appends records to a newly
// created relation and finishes the file when it is closed (lastRecord).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "tie/engine/colTTR.h"
#include "tie/engine/indexChoice.h"
#include "tie/engine/relation.h"

namespace tie_engine {

class relationTtr2;

class curInfoTtr : public curInfo {
public:
    curInfoTtr(relation* owner, cursorRequest request) : curInfo(owner, std::move(request), readingTag) {}
};

class curInfoTtrC : public curInfo {
public:
    curInfoTtrC(relation* owner, cursorRequest request) : curInfo(owner, std::move(request), insertingTag) {}
};

// Reads a file through a large block, so that consecutive small reads cost
// a copy; never hands out bytes outside the file. The file handle is the
// relation's shared read handle; every read seeks first, so several readers
// may share it.
class blockReader {
public:
    blockReader() = default;
    void open(filedriver::FileDriver& handle, uint32_t size);
    // Reads from the file's bytes in memory from now on (null: through the
    // handle again); bytes beyond `length` are beyond the end.
    void useMapping(const uint8_t* bytes, uint32_t length);
    // At most `length` bytes at `offset`; `got` tells how many (fewer at the
    // end of the file, 0 beyond it).
    const uint8_t* at(uint64_t offset, uint32_t length, uint32_t& got);
    uint32_t size() const { return fileSize; }

private:
    filedriver::FileDriver* file = nullptr;
    uint32_t fileSize = 0;
    const uint8_t* mapping = nullptr;
    uint32_t mappingLength = 0;
    std::vector<uint8_t> block;
    uint64_t blockStart = 0;
    uint32_t blockLength = 0;
};

class cursorTtr2r : public cursor, private varSource {
public:
    cursorTtr2r(relationTtr2* owner, curInfo* info);
    ~cursorTtr2r() override;

    relation* owner() const override;
    void fetchRow() override;
    void setRecord() override;
    void deleteRecord() override;
    void appendRecord() override;
    bool firstRecord(tie::predicate* extra) override;
    bool hasRecord() const override { return positioned; }
    bool nextRecord() override;
    void close() override {}
    uint32_t recordNumber() const override { return current; }
    bool eval() override;

private:
    bool readBytes(uint64_t offset, uint32_t length, const uint8_t*& data) override;
    void bindPredicate(tie::predicate* p, bool evaluated);
    bool seekMatch();
    // Moves to the next candidate record; false when there is none.
    bool step();

    relationTtr2* rel;
    curInfo* description;
    blockReader records;
    blockReader variable;
    recordContext ctx;
    std::vector<tie::atom> values;               // one per attribute
    std::vector<std::unique_ptr<colTTR>> columns; // null where not needed
    std::vector<size_t> needed;                   // attributes read per record
    std::vector<size_t> tested;                   // of these, those the predicates test
    std::vector<size_t> untested;                 // and the others
    int lastBitColumn = -1;                       // last bit-stream column to decode
    int lastTestedBitColumn = -1;                 // the same before the predicates run
    std::vector<tie::predicate*> predicates;
    indexChoice indexes;
    uint32_t current = 0;
    bool positioned = false;
};

// A reading cursor of a base with a language: every wide text output is read
// as "first|second|..." and gives its part at the language index (counted
// from 1), or its first part when that part is missing or empty.
class CursorTtrMultilingual : public cursorTtr2r {
public:
    CursorTtrMultilingual(relationTtr2* owner, curInfo* info, int languageIndex)
        : cursorTtr2r(owner, info), language(languageIndex) {}
    void fetchRow() override;
    bool isMultilingual() const override { return true; }

private:
    int language;
};

class cursorTtr2c : public cursor, private varSink {
public:
    cursorTtr2c(relationTtr2* owner, curInfo* info);
    ~cursorTtr2c() override;

    relation* owner() const override;
    void fetchRow() override;
    void setRecord() override;
    void deleteRecord() override;
    // Appends one record from the input atoms.
    void appendRecord() override;
    // The same, reading the values where they are.
    void appendRow(std::span<const tie::atom> values) override;
    bool firstRecord(tie::predicate* extra) override;
    bool hasRecord() const override { return false; }
    bool nextRecord() override { return false; }
    // lastRecord: writes the variable area and the final header.
    void close() override;
    uint32_t recordNumber() const override { return written; }
    bool eval() override { return false; }

    // Variable-area bytes kept in memory before a temporary file takes the
    // rest (256 MiB).
    static uint64_t memoryBudget;

private:
    uint64_t appendBytes(const uint8_t* data, size_t length) override;
    void compose(uint8_t* record);
    void flushRecords();
    void flushVariable(bool all);
    void writeVariableArea();
    void lastRecord();

    relationTtr2* rel;
    curInfo* description;
    filedriver::FileDriver file;
    filedriver::FileDriver temp;
    recordContext ctx;
    std::vector<tie::atom> defaults;  // attribute values used when not an input
    std::vector<std::unique_ptr<colTTR>> columns;
    std::vector<colTTR*> bitColumns;
    std::vector<uint8_t> record;
    std::vector<uint8_t> pendingRecords;
    std::vector<uint8_t> varBuffer;   // stream bytes from varBufferBase on
    // Finished stream bytes: the first ones kept in memory (up to a budget),
    // the rest in the temporary file.
    std::vector<std::vector<uint8_t>> varChunks;
    uint64_t varInMemory = 0;
    uint64_t varInTemp = 0;
    uint64_t varBufferBase = 0;       // in bytes
    uint64_t bitPosition = 0;
    uint64_t dataEnd = 0;             // end of the records written so far
    uint32_t maxVarItem = 0;
    uint32_t written = 0;
    bool closed = false;
};

}  // namespace tie_engine

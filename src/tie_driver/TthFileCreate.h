#pragma once
// Writer of a TTH link table (byte layout in Tth.h).
//
// Rows are given twice: first every row's key (key pass), then every row again
// with the same values in the same order (write pass); complete() finishes the
// file. The import writes its two link tables so:
//
//   using namespace tie_engine;
//   TthFileIntCreate m2d(folder + u"tie_2_m2d.tth", linkM2dColumns(), rowCount);
//   TthFileIntCreate d2m(folder + u"tie_2_d2m.tth", linkD2mColumns(), rowCount);
//   uint32_t u = 0;                                    // pass 1
//   for (each object whose meat is not 0xFFFF) {
//       m2d.key({category, plot, meat}, {u});
//       d2m.key({u, category}, {plot, meat});
//       ++u;
//   }
//   u = 0;                                             // pass 2
//   for (the same objects) {
//       m2d.write({category, plot, meat}, {u});
//       d2m.write({u, category}, {plot, meat});
//       ++u;
//   }
//   m2d.complete();
//   d2m.complete();
//
// Every failure throws zarn::exception after the thrown-exception record.
//
// Memory stays flat in the number of rows: the key pass keeps the keys in a
// temporary file (the write pass must repeat them in the same order, and is
// checked against them); the write pass collects its rows in sorted runs of a
// fixed size, spilled to a temporary file; complete() merges the runs in slot
// order twice, first to choose the signature modulus, then to write the slot,
// chain and worst-case areas front to back.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "tie_driver/Tth.h"

namespace tie_engine {

class TthFileCreate : public Tth {
public:
    // Creates the file and writes the header and the column headers; the slot
    // count is the smallest prime not below expectedRows (2 below 2).
    TthFileCreate(const std::u16string& path, const std::vector<TthColumn>& columns,
                  uint32_t expectedRows);
    ~TthFileCreate() override;

    // Registers one row's key; every key() call comes before the first write().
    void key(TthValues keyValues, TthValues dataValues);
    void key(std::initializer_list<uint32_t> keyValues, std::initializer_list<uint32_t> dataValues) {
        key(TthValues(keyValues.begin(), keyValues.size()),
            TthValues(dataValues.begin(), dataValues.size()));
    }
    // Stores one row; the first call lays out the file.
    void write(TthValues keyValues, TthValues dataValues);
    void write(std::initializer_list<uint32_t> keyValues,
               std::initializer_list<uint32_t> dataValues) {
        write(TthValues(keyValues.begin(), keyValues.size()),
              TthValues(dataValues.begin(), dataValues.size()));
    }
    // Writes the slot, chain and worst-case areas and the final header.
    void complete();

    // Bytes of one run of the write pass (rows and their order), 4 MiB; a
    // writer takes the value when it is made. Tests lower it to merge many runs.
    static uint64_t runBudget;

    // The smallest prime p >= n (2 for n < 2); throws
    // "TthFileCreate::closestGreatherPrime too big file!" past 32 bits.
    static uint32_t closestGreatherPrime(uint32_t n);

private:
    enum class Stage { keys, writing, completed };
    class RowMerge;

    void checkKey(TthValues keyValues, const char* method) const;
    void writeColHdrs();
    void writeFileHdr();
    uint64_t nextKeyOfKeyPass();
    void flushKeys();
    void sortRun();
    void spillRun();
    uint8_t chooseModulus(RowMerge& rows);
    void writeAreas(RowMerge& rows);

    std::u16string path;
    filedriver::FileDriver file;
    Stage stage = Stage::keys;
    TthModulo slotOf;
    TthModulo signatureOf;

    // Key pass: the packed keys in order; past the buffer, in keyFile.
    std::vector<uint64_t> keys;
    filedriver::FileDriver keyFile;
    uint64_t keyCount = 0;     // key() calls
    uint64_t keysSpilled = 0;  // of them in keyFile
    uint64_t keysRead = 0;     // write pass: keys of the key pass checked
    size_t keyAt = 0;          // write pass: next key in keys
    uint64_t keysMatched = 0;  // write pass: rows that matched their key

    // Write pass: rows of rowSize bytes (slot, number, packed key, the key
    // values when the packed key does not keep them, payload), collected in
    // runs of runRows, each sorted by slot and row number.
    uint32_t rowSize = 0;
    uint32_t keyValuesAt = 0;  // offset of the key values in a row (0: none)
    uint32_t payloadAt = 0;
    uint32_t runRows = 0;
    std::vector<uint8_t> run;
    uint32_t runCount = 0;          // rows in run
    std::vector<uint64_t> runOrder; // slot << 32 | row of the run
    filedriver::FileDriver runFile;
    std::vector<uint64_t> spilledRuns;  // rows of each spilled run, in order
    uint32_t written = 0;               // write() calls
    std::vector<uint8_t> payload;
};

using TthFileIntCreate = TthFileCreate;

}  // namespace tie_engine

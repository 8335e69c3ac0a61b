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
// Every failure throws zarn::exception after the thrown-exception record. The
// key pass is booked in memory; slot and chain areas are assembled in memory
// and written by complete().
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

    // The smallest prime p >= n (2 for n < 2); throws
    // "TthFileCreate::closestGreatherPrime too big file!" past 32 bits.
    static uint32_t closestGreatherPrime(uint32_t n);

private:
    enum class Stage { keys, writing, completed };

    // One distinct key of a slot that holds several; the entries of a slot
    // form its collision list in the order the keys were first seen.
    struct ListEntry {
        uint64_t key;
        uint32_t count;  // rows of this key
        uint32_t next;   // next entry of the slot's collision list, or none
        uint32_t slot;
        bool worst;
        bool inLongList;  // its list is too long for `clashes`
        // The moduli m under which an earlier key of the list has the same
        // signature (bit m).
        std::array<uint64_t, 2> clashes;
    };

    void checkKey(TthValues keyValues, const char* method) const;
    void bookPendingKeys();
    void bookKey(uint64_t packed, uint32_t slot);
    void prefetchAhead();
    void writeColHdrs();
    void writeFileHdr();
    void layout();
    uint8_t chooseModulus() const;
    void markWorstCases();
    void buildAreas();
    const ListEntry* findEntry(uint32_t slot, uint64_t packed) const;
    void sortChain(uint32_t first, uint32_t count);

    std::u16string path;
    filedriver::FileDriver file;
    Stage stage = Stage::keys;

    // Bookkeeping of one slot.
    struct SlotBook {
        uint64_t firstKey;   // packed key of the slot's first row
        uint32_t rows;       // rows of the slot (worst cases taken off at layout)
        uint32_t left;       // key pass: distinct keys; then rows still to be written
        uint32_t listHead;   // first collision-list entry; after layout only
                             // for slots that hold worst-case keys
        uint32_t tailOrFirst;// key pass: last list entry; then: first chain item
    };

    std::vector<SlotBook> slots;
    std::vector<ListEntry> entries;
    std::vector<uint32_t> longSlots;
    // Keys are booked in small groups whose slots are fetched ahead.
    static constexpr size_t keyGroup = 32;
    std::array<uint64_t, keyGroup> pendingKeys{};
    std::array<uint32_t, keyGroup> pendingSlots{};
    size_t pendingStart = 0;
    size_t pendingCount = 0;
    // The slot of every key() call in order: the write pass, which repeats
    // the rows in the same order, fetches the slots it will need ahead.
    std::vector<uint32_t> keySlots;
    size_t writeIndex = 0;
    TthModulo slotOf;
    TthModulo signatureOf;

    std::vector<uint8_t> slotArea;
    std::vector<uint8_t> chainArea;
    std::vector<uint8_t> worstArea;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> swapItem;
};

using TthFileIntCreate = TthFileCreate;

}  // namespace tie_engine

#pragma once
// Reader of a TTH link table (byte layout in Tth.h).
//
//   tie_engine::TthFileInt d2m(sheetFolder + u"tie_2_d2m.tth");
//   for (const tie_engine::TthRow& row : d2m.find({unilabel, category}))
//       use(row[0], row[1]);                         // PLOT, MEAT
//
// The header, the column headers and the worst-case items are read when the
// reader is built; find() reads one slot and at most one chain. A key that
// was never written may still be answered by a row whose signature matches:
// callers look up keys they know to exist. Every failure throws
// zarn::exception after the thrown-exception record; a file whose header
// does not describe its own size is refused, so a damaged file never makes
// the reader look outside it.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "tie_driver/Tth.h"

namespace tie_engine {

class TthFile : public Tth {
public:
    explicit TthFile(const std::u16string& path);
    ~TthFile() override;

    // The data rows stored under the key (empty when none).
    std::vector<TthRow> find(TthValues keyValues);
    std::vector<TthRow> find(std::initializer_list<uint32_t> keyValues) {
        return find(TthValues(keyValues.begin(), keyValues.size()));
    }

private:
    struct WorstItem {
        uint32_t slot;
        uint32_t position;  // index into worstKeys / worstPayloads
    };

    void readColumns();
    void checkLayout();
    void readWorstCases();

    std::u16string path;
    filedriver::FileDriver file;
    uint32_t fileSize = 0;
    std::vector<WorstItem> worstIndex;  // sorted by slot
    std::vector<uint32_t> worstKeys;    // k values per item
    std::vector<uint8_t> worstPayloads; // D bytes per item
    std::vector<uint8_t> chainBuffer;
};

using TthFileInt = TthFile;

}  // namespace tie_engine

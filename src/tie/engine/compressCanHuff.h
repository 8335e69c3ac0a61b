#pragma once
// The codebook codec: texts coded with a canonical prefix code read from a
// codebook file (".tcb"), whose symbols may be several characters long.
//
// Codebook file (little-endian):
//   0  magic (4): 0x424200CB (first form) or 0x424220CB (second form)
//   4  w (1): the longest code length in bits, at most 32
//   5  number of symbols (4)
//   9  32 counts (2 each): the number of codes of each length 0 to 31
//   73 second form only: the codebook magic (4); 0 in the first form
//   then the symbols, zero-terminated texts of 16-bit units, from the longest
//   code length down to length 1 and in code order within a length. The
//   empty symbol is the separator that ends every coded text.
//
// Codes are canonical, longest first: value = 0; for L = w down to 1 each
// symbol of length L gets value (left-aligned in w bits) and value grows by
// one; after each length value is halved. Example: w = 3 with two codes of
// length 3, one of 2 and one of 1 gives 000, 001, 01 and 1.
//
// Decoding looks a w-bit window up in two levels: the top w - B bits
// (B = w / 2) pick a first-level entry, the next bits a slot of its second
// level, which names the symbol and its code length.
//
// A codebook is refused ("format not recognised") unless its lengths form a
// complete prefix code (every window decodes) and its tables fit a fixed
// budget; texts are decoded only within the bytes handed to the decoder.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tie/engine/compress.h"

namespace tie_engine {

inline constexpr uint32_t codebookMagicFirst = 0x424200CB;
inline constexpr uint32_t codebookMagicSecond = 0x424220CB;

class CompressCanHuff : public ACompress {
public:
    // Decode-table slots (first and second level together) a codebook may
    // need: about one per symbol plus the first level, so this admits
    // codebooks of some 400 000 symbols (4 MiB of tables).
    static constexpr uint64_t tableBudget = uint64_t(1) << 19;

    void init(const std::u16string& path, bool decodeOnly) override;
    // The same from the bytes of a codebook file; `path` names it in messages.
    void load(const uint8_t* data, size_t size, bool decodeOnly, const std::u16string& path = u"");
    void encode(bitWriter& stream, std::u16string_view text) override;
    void decode(bitReader& stream, std::u16string& text) override;
    uint32_t magic() const override { return cbMagic; }

    unsigned codeLength() const { return w; }
    size_t symbolCount() const { return symbols.size(); }
    // Code (right-aligned) and length of a symbol; false when it has none.
    bool codeOf(std::u16string_view symbol, uint32_t& code, unsigned& length) const;

private:
    struct codeEntry {
        uint32_t code;  // right-aligned
        uint8_t length;
    };
    struct slot {
        uint32_t symbol = 0;
        uint8_t length = 0;  // 0: empty
    };
    struct firstEntry {
        uint32_t second = 0;  // start of its second level in `slots`
        uint8_t shift = 0;
        bool used = false;
    };

    // Several short codes at a time: for every value of the next fastBits
    // bits, the whole symbols those bits begin with (as many as fit in
    // fastUnits units), in one word: the bits they take (fastLengthMask), the
    // number of their units (fastCount), whether the last is the separator
    // (fastEnds) and where their units start in `fastPool` (from fastAt
    // up). An entry of 0 bits (a longer first code, or a first symbol of more
    // than fastUnits units) sends the decoder to the two-level tables. The
    // table stays small (16 KiB) so that the decoder's chain of lookups hits
    // the nearest cache; the units are copied aside from that chain.
    static constexpr unsigned fastBits = 12;
    static constexpr unsigned fastUnits = 16;
    static constexpr uint32_t fastLengthMask = 0x1F;
    static constexpr unsigned fastCount = 5;
    static constexpr uint32_t fastEnds = 1u << 10;
    static constexpr unsigned fastAt = 11;

    [[noreturn]] void refuse(const char* why) const;
    void buildFastTable();
    // The slot of a w-bit window.
    const slot& lookup(uint32_t window) const {
        const firstEntry& entry = first[window >> B];
        return slots[entry.second + ((window & lowMask) >> entry.shift)];
    }
    void addToTables(uint32_t leftCode, unsigned length, uint32_t symbol, uint64_t& budget);

    std::u16string name;
    unsigned w = 0;
    unsigned B = 0;
    uint32_t cbMagic = 0;
    std::vector<std::u16string> symbols;
    // Encode maps by symbol length in units (keys view `symbols`).
    std::vector<std::unordered_map<std::u16string_view, codeEntry>> encodeMaps;
    size_t longestSymbol = 0;
    bool hasSeparator = false;
    codeEntry separator{0, 0};
    std::vector<firstEntry> first;
    std::vector<slot> slots;
    uint32_t lowMask = 0;
    std::vector<uint32_t> fast;
    // Units of the fast entries, with fastUnits units of room after the last.
    std::vector<char16_t> fastPool;
};

}  // namespace tie_engine

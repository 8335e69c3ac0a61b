/*
 * Reads a canonical prefix codebook (a header of per-length code counts, then one zero-terminated
 * 16-bit-unit symbol per code) and codes texts as runs of symbol codes ended by the code of the
 * empty symbol, the separator. load checks the lengths form a complete code, assigns codes longest
 * first and fills two-level decode tables through addToTables, then buildFastTable builds a table
 * that decodes several short codes per lookup, and, unless decoding only, per-length maps from
 * symbol to code. encode matches the longest symbol at each point; decode uses the fast table and
 * falls back to the two-level tables. init or load must come before encode or decode.
 */
#include "tie/engine/compressCanHuff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "filedriver/FileDriver.h"
#include "tie/tieError.h"
#include "zarn/format.h"

namespace tie_engine {

namespace {

// Header: magic at byte 0, longest code length w at 4, symbol total at 5, then 32 little-endian
// 16-bit counts of codes of length 0 to 31 from byte 9; the second magic adds a 4-byte codebook
// magic after it.
constexpr size_t headerSize = 73;
constexpr unsigned longestCode = 32;

uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void CompressCanHuff::refuse(const char* why) const {
    TIE_THROW("CompressCanHuff::init codebook '%ls' format not recognised (%s)", name.c_str(), why);
}

void CompressCanHuff::init(const std::u16string& path, bool decodeOnly) {
    filedriver::FileDriver file(path, filedriver::OpenRead);
    const int32_t size = file.size();
    std::vector<uint8_t> bytes(size_t(size < 0 ? 0 : size));
    if (!bytes.empty() && file.read(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        TIE_THROW("CompressCanHuff::init cannot read codebook '%ls'", path.c_str());
    load(bytes.data(), bytes.size(), decodeOnly, path);
}

void CompressCanHuff::load(const uint8_t* data, size_t size, bool decodeOnly, const std::u16string& path) {
    name = path;
    symbols.clear();
    encodeMaps.clear();
    first.clear();
    slots.clear();
    fast.clear();
    fastPool.clear();
    longestSymbol = 0;
    hasSeparator = false;
    if (size < headerSize)
        refuse("short header");
    const uint32_t fileMagic = getU32(data);
    if (fileMagic != codebookMagicFirst && fileMagic != codebookMagicSecond)
        TIE_THROW("CompressCanHuff::init version not supported");
    w = data[4];
    if (w > longestCode)
        TIE_THROW("CompressCanHuff::init codetype bit length exceeded! (%u>%u)", w, longestCode);
    uint32_t remaining = getU32(data + 5);
    uint32_t counts[longestCode + 1] = {};
    for (unsigned L = 0; L < 32; ++L)
        counts[L] = uint32_t(data[9 + 2 * L]) | uint32_t(data[10 + 2 * L]) << 8;
    size_t at = headerSize;
    cbMagic = 0;
    if (fileMagic == codebookMagicSecond) {
        if (size < headerSize + 4)
            refuse("short header");
        cbMagic = getU32(data + headerSize);
        at += 4;
    }
    if (w == 0)
        refuse("no codes");
    // The w-bit decode window splits into w - B top bits that index the first-level table and B
    // low bits for the second level: w = 9 gives B = 4 and 5 top bits.
    B = w / 2;
    lowMask = B == 0 ? 0 : uint32_t((uint64_t(1) << B) - 1);

    // The lengths must form a complete prefix code: no level over-filled, no
    // code space left over (an unused window would decode to nothing).
    uint64_t value = 0;
    // Counts are paired from the longest length up: each level's total must be even to merge into
    // the level above, and exactly one root must remain. Lengths 2, 2, 1 pass (2 halves to 1, plus
    // 1 is 2, halves to 1); one code of length 1 is refused as odd.
    for (unsigned L = w; L >= 1; --L) {
        value += counts[L];
        if (value > (uint64_t(1) << L))
            refuse("code lengths over-fill the code space");
        if (value % 2 != 0)
            refuse("incomplete code");
        value /= 2;
    }
    if (value != 1)
        refuse("incomplete code");

    uint64_t budget = uint64_t(1) << (w - B);
    if (budget > tableBudget)
        refuse("decode tables too large");
    first.assign(size_t(budget), firstEntry{});

    struct assigned {
        uint32_t leftCode;
        unsigned length;
    };
    std::vector<assigned> codes;
    value = 0;
    for (unsigned L = w; L >= 1; --L) {
        for (uint32_t i = 0; i < counts[L]; ++i) {
            std::u16string symbol;
            for (;;) {
                if (at + 2 > size)
                    TIE_THROW("CompressCanHuff::init _total_symbols checksum does not match with number of read symbols");
                char16_t unit = char16_t(data[at] | data[at + 1] << 8);
                at += 2;
                if (unit == 0)
                    break;
                symbol.push_back(unit);
            }
            if (remaining == 0)
                TIE_THROW("CompressCanHuff::init _total_symbols checksum does not match with number of read symbols");
            --remaining;
            // Codes are canonical, longest first, left-aligned to w bits. With w = 2 and lengths
            // 2, 2, 1 the long codes are 00 and 01; value becomes 2, halves to 1, and the short
            // code is 1, left-aligned as 10.
            const uint32_t leftCode = uint32_t(value << (w - L));
            ++value;
            // The empty symbol is the separator; a decode-only book keeps the first of several.
            if (symbol.empty()) {
                if (hasSeparator && !decodeOnly)
                    TIE_THROW("CompressCanHuff::init <separator/> tag twice in codebook");
                if (!hasSeparator)
                    separator = {leftCode >> (w - L), uint8_t(L)};
                hasSeparator = true;
            }
            addToTables(leftCode, L, uint32_t(symbols.size()), budget);
            codes.push_back({leftCode, L});
            symbols.push_back(std::move(symbol));
        }
        value >>= 1;
    }
    if (remaining != 0)
        TIE_THROW("CompressCanHuff::init _total_symbols checksum does not match with number of read symbols");
    buildFastTable();
    if (decodeOnly)
        return;
    for (const std::u16string& s : symbols)
        longestSymbol = std::max(longestSymbol, s.size());
    // Maps are indexed by symbol length; the separator gets no entry and is reached through
    // separator.
    encodeMaps.resize(longestSymbol + 1);
    for (size_t i = 0; i < symbols.size(); ++i) {
        if (!symbols[i].empty())
            encodeMaps[symbols[i].size()].emplace(std::u16string_view(symbols[i]),
                                                  codeEntry{codes[i].leftCode >> (w - codes[i].length),
                                                            uint8_t(codes[i].length)});
    }
}

// Every window that begins with the code reaches the symbol: codes arrive
// longest first, so the first code reaching a first-level entry fixes the
// size of its second level.
void CompressCanHuff::addToTables(uint32_t leftCode, unsigned length, uint32_t symbol, uint64_t& budget) {
    const unsigned top = w - B;
    const uint32_t lowMask = B == 0 ? 0 : uint32_t((uint64_t(1) << B) - 1);
    // A code no longer than the top bits fills 2^(top - length) consecutive first-level entries,
    // each with its own slot: with w = 10 and B = 5, a length-3 code fills four entries.
    if (length <= top) {
        const uint32_t e0 = leftCode >> B;
        const uint32_t n = uint32_t(1) << (top - length);
        budget += n;
        if (budget > tableBudget)
            refuse("decode tables too large");
        for (uint32_t e = e0; e < e0 + n; ++e) {
            firstEntry& entry = first[e];
            if (entry.used)
                refuse("overlapping codes");
            entry = {uint32_t(slots.size()), uint8_t(w - length), true};
            slots.push_back({symbol, uint8_t(length)});
        }
        return;
    }
    // Longer codes share a first-level entry by their top bits. The first (longest) code there
    // sets shift = w - length and a second level of 2^(length - top) slots: with w = 10 and B = 5,
    // a length-8 code makes 8 slots and fills one, and a later length-7 code under the same entry
    // fills two.
    firstEntry& entry = first[leftCode >> B];
    if (!entry.used) {
        entry = {uint32_t(slots.size()), uint8_t(w - length), true};
        const uint64_t n = uint64_t(1) << (B - entry.shift);
        budget += n;
        if (budget > tableBudget)
            refuse("decode tables too large");
        slots.resize(slots.size() + size_t(n));
    }
    const uint32_t index = (leftCode & lowMask) >> entry.shift;
    const uint32_t n = uint32_t(1) << (w - length - entry.shift);
    for (uint32_t k = 0; k < n; ++k) {
        slot& s = slots[entry.second + index + k];
        if (s.length != 0)
            refuse("overlapping codes");
        s = {symbol, uint8_t(length)};
    }
}

void CompressCanHuff::buildFastTable() {
    fast.assign(size_t(1) << fastBits, 0);
    fastPool.clear();
    // For each fastBits-bit value the entry records as many whole codes as fit in those bits, with
    // at most fastUnits units in all and nothing after the separator; their units go to fastPool.
    for (uint32_t value = 0; value < fast.size(); ++value) {
        const size_t at = fastPool.size();
        unsigned used = 0;
        unsigned count = 0;
        bool ends = false;
        while (used < fastBits && !ends) {
            // The w bits after `used`, zero past the known ones.
            const uint64_t bits = (uint64_t(value) << (64 - fastBits)) << used;
            const slot& s = lookup(uint32_t(bits >> (64 - w)));
            const std::u16string& symbol = symbols[s.symbol];
            // A code is taken only if it ends within the known bits, so the zero padding never
            // decides a symbol.
            if (s.length == 0 || used + s.length > fastBits || count + symbol.size() > fastUnits)
                break;
            fastPool.insert(fastPool.end(), symbol.begin(), symbol.end());
            count += unsigned(symbol.size());
            used += s.length;
            ends = symbol.empty();
        }
        // No whole code fits: the entry stays 0, which sends decode to the two-level tables, and
        // any units added are dropped.
        if (used == 0) {
            fastPool.resize(at);
            continue;
        }
        // Packs the bits used (read with fastLengthMask), the unit count at fastCount, the ends
        // flag and the pool offset at fastAt.
        fast[value] = used | count << fastCount | (ends ? fastEnds : 0) | uint32_t(at) << fastAt;
    }
    // The padding lets decode copy a fixed fastUnits units from any entry's offset, the last
    // included, without reading past the pool.
    fastPool.resize(fastPool.size() + fastUnits, 0);
}

bool CompressCanHuff::codeOf(std::u16string_view symbol, uint32_t& code, unsigned& length) const {
    if (symbol.empty()) {
        code = separator.code;
        length = separator.length;
        return hasSeparator;
    }
    if (symbol.size() >= encodeMaps.size())
        return false;
    auto found = encodeMaps[symbol.size()].find(symbol);
    if (found == encodeMaps[symbol.size()].end())
        return false;
    code = found->second.code;
    length = found->second.length;
    return true;
}

void CompressCanHuff::encode(bitWriter& stream, std::u16string_view text) {
    if (!hasSeparator)
        TIE_THROW("CompressCanHuff::encode codebook '%ls' has no <separator/>: texts cannot be ended",
                  name.c_str());
    // A decodeOnly load leaves encodeMaps empty.
    if (encodeMaps.empty())
        TIE_THROW("CompressCanHuff::encode codebook '%ls' was read for decoding only", name.c_str());
    size_t pos = 0;
    while (pos < text.size()) {
        // Longest match first: with symbols a, ab and abc and text abd, lengths 3 and 2 are tried,
        // ab is coded, then d matches nothing.
        const size_t most = std::min(text.size() - pos, longestSymbol);
        bool found = false;
        for (size_t len = most; len >= 1 && !found; --len) {
            const auto& map = encodeMaps[len];
            auto hit = map.find(text.substr(pos, len));
            if (hit != map.end()) {
                stream.putBits(hit->second.code, hit->second.length);
                pos += len;
                found = true;
            }
        }
        if (!found) {
            // A unit that starts no symbol is reported on stdout and dropped, so the decoded text
            // lacks it.
            std::fputs(zarn::format("unseen symbol '%ls' in input='%ls', skipped.\n",
                                    std::u16string(1, text[pos]).c_str(), std::u16string(text).c_str())
                           .c_str(),
                       stdout);
            ++pos;
        }
    }
    stream.putBits(separator.code, separator.length);
}

// Units are gathered in a buffer on the stack and appended to the text
// when it fills and at the end (the text keeps its storage from call to
// call, and nothing is filled twice). One 64-bit window serves up to four
// fast steps; a code longer than the fast table's bits takes a step of its
// own through the two-level tables.
void CompressCanHuff::decode(bitReader& stream, std::u16string& text) {
    constexpr unsigned stepsPerWindow = 4;  // 4 x fastBits of the window's 57 sure bits
    constexpr size_t room = stepsPerWindow * fastUnits;
    static_assert(stepsPerWindow * fastBits <= 57 && fastBits <= 31);
    char16_t buffer[8 * room];
    const uint64_t end = stream.endBit();
    uint64_t pos = stream.position();
    size_t n = 0;
    text.clear();
    auto pastEnd = [&] {
        stream.setPosition(pos);
        text.clear();
        TIE_THROW("colTTRCommonVar::parse cannot parse (text runs past the variable area)");
    };
    const uint32_t* table = fast.data();
    const char16_t* pool = fastPool.data();
    for (;;) {
        if (pos >= end)
            pastEnd();
        // Flush while a full window still fits: four steps add at most room units, and each copy
        // writes fastUnits units at n.
        if (n + room > std::size(buffer)) {
            text.append(buffer, n);
            n = 0;
        }
        const uint64_t window = stream.peek64(pos);
        unsigned used = 0;
        uint32_t entry = 0;
        for (unsigned step = 0; step < stepsPerWindow; ++step) {
            // Each step indexes the fast table by the fastBits bits after those already used; the
            // static_assert keeps all four steps inside the window's sure bits.
            entry = table[(window << used) >> (64 - fastBits)];
            if ((entry & fastLengthMask) == 0)
                break;
            // All fastUnits units are copied, but n advances only by the entry's count, so the
            // surplus is overwritten or never appended.
            std::memcpy(buffer + n, pool + (entry >> fastAt), fastUnits * sizeof(char16_t));
            n += (entry >> fastCount) & fastLengthMask;
            used += entry & fastLengthMask;
            if (entry & fastEnds)
                break;
        }
        pos += used;
        if (entry & fastEnds)
            break;
        // Four full steps: load a fresh window. An entry of 0 means the next code is longer than
        // fastBits or its symbol has more than fastUnits units, and the two-level tables below
        // take it.
        if ((entry & fastLengthMask) != 0)
            continue;
        if (pos >= end)
            pastEnd();
        // The w bits at pos select a slot in the two-level tables; its symbol is appended straight
        // to the text after the buffered units.
        const slot& s = lookup(uint32_t(stream.peek64(pos) >> (64 - w)));
        if (s.length == 0)  // no code begins so (refused when the codebook is read)
            pastEnd();
        pos += s.length;
        const std::u16string& symbol = symbols[s.symbol];
        if (symbol.empty())
            break;
        text.append(buffer, n).append(symbol);
        n = 0;
    }
    // Bits past the block read as zero, so fast steps may run beyond end; a separator ending there
    // means the text was cut short.
    if (pos > end)
        pastEnd();
    stream.setPosition(pos);
    text.append(buffer, n);
}

}  // namespace tie_engine

#pragma once
// Codebook files (".tcb") for tests, fuzz seeds and benchmarks: the header
// of either form and the symbols, listed from the longest code down.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct CodebookSymbol {
    std::u16string text;  // "" = the separator
    unsigned length;      // code length in bits
};

struct CodebookLayout {
    bool secondForm = false;
    uint32_t magic = 0;     // second form only
    int width = -1;         // w; -1 = the longest code length
    int64_t total = -1;     // the announced symbol count; -1 = the real one
};

inline std::vector<uint8_t> codebookBytes(std::vector<CodebookSymbol> symbols, CodebookLayout layout = {}) {
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const CodebookSymbol& a, const CodebookSymbol& b) { return a.length > b.length; });
    unsigned w = 0;
    uint16_t counts[32] = {};
    for (const CodebookSymbol& s : symbols) {
        w = std::max(w, s.length);
        if (s.length < 32)
            ++counts[s.length];
    }
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    u32(layout.secondForm ? 0x424220CB : 0x424200CB);
    b.push_back(uint8_t(layout.width >= 0 ? layout.width : int(w)));
    u32(uint32_t(layout.total >= 0 ? layout.total : int64_t(symbols.size())));
    for (uint16_t c : counts) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    if (layout.secondForm)
        u32(layout.magic);
    for (const CodebookSymbol& s : symbols) {
        for (char16_t u : s.text) {
            b.push_back(uint8_t(u));
            b.push_back(uint8_t(u >> 8));
        }
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// A complete prefix code over the texts (plus the separator): the first
// texts get the shorter codes.
inline std::vector<CodebookSymbol> completeCode(std::vector<std::u16string> texts) {
    texts.insert(texts.begin(), u"");
    const size_t n = texts.size();
    unsigned m = 0;
    while ((size_t(2) << m) <= n)
        ++m;
    // 2^m <= n < 2^(m+1): n - 2^m pairs one level deeper, the rest at depth m.
    const size_t deep = n == (size_t(1) << m) ? 0 : 2 * (n - (size_t(1) << m));
    std::vector<CodebookSymbol> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back({texts[i], unsigned(i < n - deep ? m : m + 1)});
    return out;
}

inline void writeCodebook(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace testsupport

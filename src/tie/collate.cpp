/*
 * Builds the lookup pages once: they map 16-bit characters to up to two capitals, with one pair of
 * arrays per code page for narrow texts. Texts are then collated by appending each character's
 * letters. The default narrow arrays come straight from the Latin-1 page. The ISO-8859-2 arrays
 * map each byte to its character and take that character's page entry.
 */
#include "tie/collate.h"

#include <memory>

namespace tie {

namespace {

// Output of one character: up to two letters, 0 = none.
struct entry {
    char first = 0;
    char second = 0;
};

using page = std::array<entry, 256>;

// Everything the collation needs: both wide pages and the arrays of both code pages, filled
// together in theTable.
struct table {
    page latin1;
    page extendedA;
    Collate::narrowArrays defaultArrays;
    Collate::narrowArrays isoArrays;
};

void set(page& p, unsigned low, const char* letters) {
    // An empty letter string gives {0, 0} without reading past its terminator; a one-letter string
    // gets a zero second letter from its terminator.
    p[low] = {letters[0], letters[0] ? letters[1] : char(0)};
}

void fillLatin1(page& p) {
    // Entries not set here, such as controls, blanks and punctuation, keep their zero default and
    // so collate to a separator.
    for (unsigned c = '0'; c <= '9'; ++c)
        p[c] = {char(c), 0};
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
        p[c] = {char(c), 0};
        p[c + 32] = {char(c), 0};
    }
    // 0xC0 to 0xFF; the small letters repeat the capitals 32 places on.
    static const char* const upper[32] = {"A", "A", "A", "A", "AE", "AA", "AE", "C", "E", "E", "E",
                                          "E", "I", "I", "I", "I", "D", "N", "O", "O", "O", "O",
                                          "OE", "",  "O", "U", "U", "U", "UE", "Y", "TH", "SS"};
    for (unsigned i = 0; i < 32; ++i) {
        set(p, 0xC0 + i, upper[i]);
        set(p, 0xE0 + i, upper[i]);
    }
    set(p, 0xE0 + 0x1F, "Y");  // ÿ (ß has no small form there)
    set(p, 0xF7, "");          // ÷ beside ×
}

void fillExtendedA(page& p) {
    // Runs of characters (capital and small in turn) with one base letter.
    struct run {
        unsigned from, to;
        const char* letters;
    };
    static const run runs[] = {
        {0x00, 0x05, "A"},  {0x06, 0x0D, "C"}, {0x0E, 0x11, "D"},  {0x12, 0x1B, "E"}, {0x1C, 0x23, "G"},
        {0x24, 0x27, "H"},  {0x28, 0x31, "I"}, {0x32, 0x33, "IJ"}, {0x34, 0x35, "J"}, {0x36, 0x38, "K"},
        {0x39, 0x42, "L"},  {0x43, 0x4B, "N"}, {0x4C, 0x51, "O"},  {0x52, 0x53, "OE"}, {0x54, 0x59, "R"},
        {0x5A, 0x61, "S"},  {0x62, 0x67, "T"}, {0x68, 0x73, "U"},  {0x74, 0x75, "W"}, {0x76, 0x78, "Y"},
        {0x79, 0x7E, "Z"},  {0x7F, 0x7F, "S"},
    };
    for (const run& r : runs) {
        for (unsigned c = r.from; c <= r.to; ++c)
            set(p, c, r.letters);
    }
}

// ISO-8859-2 bytes 0xA0 to 0xFF as characters.
const char16_t iso8859_2[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

const table& theTable() {
    // Built on the first call and kept for the process; the static's initialization runs once even
    // with concurrent callers.
    static const std::unique_ptr<table> t = [] {
        auto made = std::make_unique<table>();
        fillLatin1(made->latin1);
        fillExtendedA(made->extendedA);
        for (unsigned b = 0; b < 256; ++b) {
            // The default code page gives bytes 0x80 to 0x9F no letters: they read entry 0 of the
            // Latin-1 page, which is empty.
            const char16_t latin = b >= 0x80 && b < 0xA0 ? 0 : char16_t(b);
            const char16_t iso = b < 0xA0 ? latin : iso8859_2[b - 0xA0];
            const page& pl = made->latin1;
            const page& pi = (iso >> 8) == 1 ? made->extendedA : made->latin1;
            const entry el = pl[latin & 0xFF];
            // An ISO character beyond both pages gets an empty entry, so its byte collates as a
            // separator.
            const entry ei = (iso >> 8) <= 1 ? pi[iso & 0xFF] : entry{};
            made->defaultArrays.first[b] = el.first;
            made->defaultArrays.second[b] = el.second;
            made->isoArrays.first[b] = ei.first;
            made->isoArrays.second[b] = ei.second;
        }
        return made;
    }();
    return *t;
}

}  // namespace

const Collate::narrowArrays& Collate::arraysFor(std::string_view codecSpec) {
    // Takes the part before the first ':', or the whole spec when there is none: "ISO-8859-2:x"
    // and "ISO-8859-2" both select the ISO arrays.
    const std::string_view name = codecSpec.substr(0, codecSpec.find(':'));
    return name == "ISO-8859-2" ? theTable().isoArrays : theTable().defaultArrays;
}

bool Collate::letters(char16_t c, char& first, char& second) const {
    const table& t = theTable();
    // High byte 0 selects the Latin-1 page and 1 the Extended-A page; characters 0x100 to 0x1FF
    // are looked up there by their low byte.
    const page* p = (c >> 8) == 0 ? &t.latin1 : (c >> 8) == 1 ? &t.extendedA : nullptr;
    if (p == nullptr)
        return false;
    const entry& e = (*p)[c & 0xFF];
    first = e.first;
    second = e.second;
    return true;
}

bool Collate::collate(std::u16string_view text, std::string& out, bool stopAtMissing) const {
    bool covered = true;
    for (char16_t c : text) {
        char first = 0;
        char second = 0;
        if (!letters(c, first, second)) {
            covered = false;
            if (stopAtMissing)
                return false;
        }
        // A missing character still pushes first, which is zero, so it splits words like a blank
        // does.
        out.push_back(first);
        if (second != 0)
            out.push_back(second);
    }
    return covered;
}

void Collate::collate(std::string_view text, const narrowArrays& arrays, std::string& out) {
    for (char c : text) {
        const uint8_t b = uint8_t(c);
        out.push_back(arrays.first[b]);
        // A zero second letter means a one-letter mapping, so nothing more is pushed.
        if (arrays.second[b] != 0)
            out.push_back(arrays.second[b]);
    }
}

}  // namespace tie

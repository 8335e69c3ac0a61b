// Codebook compression: canonical codes of the worked example, coding and
// decoding, hostile codebooks, the driver's codebook lookup and relations
// whose variable texts are coded with codebooks (mixed with "null_codec").
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "support/CodebookFiles.h"
#include "tie/base.h"
#include "tie/engine/compressCanHuff.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/text.h"
#include "support/TestBytes.h"

using namespace tie;
using tie_engine::bitReader;
using tie_engine::bitWriter;
using tie_engine::CompressCanHuff;
using testing::HasSubstr;
using testsupport::codebookBytes;
using testsupport::CodebookLayout;
using testsupport::CodebookSymbol;

using testing_support::errorOf;

namespace {

// Loads codebook bytes into a fresh coder; as the tests below show, one loaded with decodeOnly
// refuses to encode.
CompressCanHuff loaded(const std::vector<uint8_t>& bytes, bool decodeOnly = false) {
    CompressCanHuff c;
    c.load(bytes.data(), bytes.size(), decodeOnly, u"test.tcb");
    return c;
}

// The worked example: w = 3, two codes of length 3, one of 2, one of 1.
const std::vector<CodebookSymbol> example = {{u"a", 3}, {u"b", 3}, {u"", 2}, {u"ab", 1}};

// Encodes one text from bit 0 of an empty buffer; bits receives the writer's end position, which
// is the number of bits written.
std::vector<uint8_t> encoded(CompressCanHuff& c, std::u16string_view text, uint64_t& bits) {
    std::vector<uint8_t> buffer;
    bitWriter out(buffer, 0, 0);
    c.encode(out, text);
    bits = out.position();
    return buffer;
}

// Decodes the first text of the bytes, starting from bit 0.
std::u16string decoded(CompressCanHuff& c, const std::vector<uint8_t>& bytes) {
    bitReader in(bytes.data(), bytes.size(), 0, 0);
    std::u16string text;
    c.decode(in, text);
    return text;
}

}  // namespace

// This runs once without a magic and once with magic 77. The canonical codes give the longest
// lengths the smallest values: a = 000 and b = 001; the next value 010, shifted to 2 bits, gives
// 01 for the separator; and 10, shifted to 1 bit, gives 1 for ab.
TEST(Codebook, WorkedExampleCodesAndLongestMatch) {
    for (bool second : {false, true}) {
        CompressCanHuff c = loaded(codebookBytes(example, {second, 77}));
        EXPECT_EQ(c.magic(), second ? 77u : 0u);
        uint32_t code = 0;
        unsigned length = 0;
        const std::pair<std::u16string, std::pair<uint32_t, unsigned>> expected[] = {
            {u"a", {0b000, 3}}, {u"b", {0b001, 3}}, {u"", {0b01, 2}}, {u"ab", {0b1, 1}}};
        for (const auto& [symbol, want] : expected) {
            ASSERT_TRUE(c.codeOf(symbol, code, length));
            EXPECT_EQ(code, want.first);
            EXPECT_EQ(length, want.second);
        }
        // abb: the symbol ab, then b, then the separator: 1 001 01.
        uint64_t bits = 0;
        std::vector<uint8_t> bytes = encoded(c, u"abb", bits);
        EXPECT_EQ(bits, 6u);
        // The codes are packed from the top bit down: 100101 followed by two zero bits of padding.
        EXPECT_EQ(bytes.at(0), 0b10010100);
        EXPECT_EQ(decoded(c, bytes), u"abb");
        // The empty text is the separator alone.
        bytes = encoded(c, u"", bits);
        EXPECT_EQ(bits, 2u);
        EXPECT_EQ(decoded(c, bytes), u"");
    }
}

// An input unit with no symbol is reported on stdout and left out of the codes. Encoding axb
// therefore writes a, b and the separator, which decodes to ab.
TEST(Codebook, UnseenCharactersAreReportedAndDropped) {
    CompressCanHuff c = loaded(codebookBytes(example));
    uint64_t bits = 0;
    testing::internal::CaptureStdout();
    std::vector<uint8_t> bytes = encoded(c, u"axb", bits);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unseen symbol 'x' in input='axb', skipped.\n");
    EXPECT_EQ(decoded(c, bytes), u"ab");
}

TEST(Codebook, RandomTextsRoundTripOneAfterAnother) {
    // The two surrogate halves are separate symbols, so any pair of them must round-trip as two
    // codes; er and sch test matching across several units.
    std::vector<std::u16string> alphabet = {u"e", u"n", u" ", u"er", u"sch", u"ä", u"ß", u"東", u"\xD83D", u"\xDE00"};
    for (char16_t ch = u'a'; ch <= u'z'; ++ch)
        alphabet.push_back(std::u16string(1, ch));
    CompressCanHuff c = loaded(codebookBytes(testsupport::completeCode(alphabet)));
    std::mt19937 random(21);
    std::vector<std::u16string> texts;
    std::vector<uint8_t> buffer;
    // All 500 texts go into one stream, so each decode has to stop exactly at its own separator
    // for the next text to start in the right place.
    bitWriter out(buffer, 0, 0);
    for (int i = 0; i < 500; ++i) {
        std::u16string t;
        for (size_t n = random() % 30; n > 0; --n)
            t += alphabet[random() % alphabet.size()];
        texts.push_back(t);
        c.encode(out, t);
    }
    // Exactly the written bytes: the last code is read through a zero-padded window.
    bitReader in(buffer.data(), buffer.size(), 0, 0);
    for (const std::u16string& t : texts) {
        std::u16string back;
        c.decode(in, back);
        EXPECT_EQ(back, t);
    }
    // The reader has to end within the last written byte.
    EXPECT_EQ((in.position() + 7) / 8, buffer.size());
}

TEST(Codebook, HostileCodebooksAreRefused) {
    const std::vector<CodebookSymbol> valid = testsupport::completeCode({u"x", u"y", u"z"});
    // Half a million codes of 24 to 31 bits, completed by a few short ones:
    // a complete code whose decode tables pass the budget.
    std::vector<CodebookSymbol> longCodes;
    {
        // This builds the code from the longest length up. value counts the codes open at the
        // current length. A level whose total would be odd gets one more code, so the codes pair
        // up into the level above. At length 1, the count is set so that two codes fill the root,
        // which makes the code complete. The first 31-bit code is the separator.
        uint64_t value = 0;
        for (unsigned L = 31; L >= 1; --L) {
            uint64_t count = L >= 24 ? 65534 : 0;
            value += count;
            if (L > 1 && value % 2 != 0) {
                ++count;
                ++value;
            }
            if (L == 1) {
                count += 2 - value;
                value = 2;
            }
            for (uint64_t i = 0; i < count; ++i)
                longCodes.push_back({i == 0 && L == 31 ? u"" : u"a", L});
            value /= 2;
        }
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"short header", {0xCB, 0x00, 0x42, 0x42, 3}, "format not recognised"},
        {"wrong magic", codebookBytes(valid, {false, 0, -1, -1}), ""},
        {"w above 32", codebookBytes(valid, {false, 0, 33, -1}), "codetype bit length exceeded! (33>32)"},
        {"w zero", codebookBytes(valid, {false, 0, 0, -1}), "format not recognised"},
        {"over-full", codebookBytes({{u"a", 1}, {u"b", 1}, {u"", 1}}), "over-fill"},
        {"incomplete", codebookBytes({{u"a", 2}, {u"", 1}}), "incomplete code"},
        {"prefix overlap", codebookBytes({{u"a", 2}, {u"", 1}, {u"b", 1}}), "format not recognised"},
        {"more symbols announced", codebookBytes(valid, {false, 0, -1, 9}), "checksum does not match"},
        {"fewer symbols announced", codebookBytes(valid, {false, 0, -1, 2}), "checksum does not match"},
        {"separator twice", codebookBytes({{u"", 1}, {u"", 1}}), "<separator/> tag twice in codebook"},
        {"tables past the budget", codebookBytes(longCodes), "decode tables too large"},
    };
    // This changes a header byte of the wrong-magic case, which is reported as an unsupported
    // version and not as an init error.
    cases[1].bytes[1] = 0x01;
    std::vector<uint8_t> cut = codebookBytes(valid);
    cut.resize(cut.size() - 3);  // the last symbol loses its terminator
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For the wrong-magic case the message is empty, which any text contains. Only the version
        // check on the next line then applies to it.
        std::string error = errorOf([&] { loaded(c.bytes); });
        EXPECT_THAT(error, HasSubstr(c.message));
        EXPECT_THAT(error, c.message[0] ? HasSubstr("CompressCanHuff::init") : HasSubstr("version not supported"));
    }
    // A codebook cut off inside its last symbol is reported as a checksum mismatch.
    EXPECT_THAT(errorOf([&] { loaded(cut); }), HasSubstr("checksum does not match"));
}

TEST(Codebook, WithoutSeparatorDecodingIsBoundedAndEncodingRefused) {
    // Two 1-bit codes fill the code, which leaves no room for a separator, so no text can ever
    // end.
    CompressCanHuff c = loaded(codebookBytes({{u"a", 1}, {u"b", 1}}));
    uint64_t bits = 0;
    EXPECT_THAT(errorOf([&] { encoded(c, u"ab", bits); }), HasSubstr("has no <separator/>"));
    // These bytes only ever decode to a and b, so the decoder reaches the end of the two bytes
    // without finding an end.
    std::vector<uint8_t> bytes = {0x55, 0xAA};
    EXPECT_THAT(errorOf([&] { decoded(c, bytes); }), HasSubstr("runs past the variable area"));
    // Many table steps without an end, with readable bytes past the block.
    std::vector<uint8_t> many(300, 0x5A);
    // The block is 200 bytes, but 300 are readable; decoding must still stop at the block's end
    // and not run on into the readable tail.
    bitReader in(many.data(), 200, 0, 0, many.size());
    std::u16string text;
    EXPECT_THAT(errorOf([&] { c.decode(in, text); }), HasSubstr("runs past the variable area"));
    // A codebook read for decoding only has no encode maps.
    CompressCanHuff d = loaded(codebookBytes(example), true);
    // This is the worked example's abb from the first test, decoded without encode maps.
    EXPECT_EQ(decoded(d, {0b10010100}), u"abb");
    EXPECT_THAT(errorOf([&] { encoded(d, u"a", bits); }), HasSubstr("decoding only"));
}

// The decoder's paths: several short codes per table step, codes longer than
// the table's bits and symbols longer than a table entry's units (the
// two-level tables), a text longer than the decoder's buffer, and the last
// code of the bytes read through a zero-padded window. Bytes readable past
// the block (the cursor hands a few over) change nothing.
TEST(Codebook, EveryDecodePathRoundTrips) {
    // Lengths 1 to 20, with a second code of length 20, make a complete code: 1/2 + ... + 1/2^20 +
    // 1/2^20 = 1. The separator has length 2.
    const std::u16string longSymbol(40, u'L');       // more units than a table entry holds
    const std::u16string fullSymbol(16, u'F');       // exactly as many
    std::vector<CodebookSymbol> chain;               // lengths 1, 2, ..., 19, 20, 20
    const std::u16string chainTexts[] = {u"e", u"", u"n", fullSymbol, u"ä", longSymbol, u"\xD83D\xDE00", u"r"};
    for (unsigned L = 1; L <= 20; ++L)
        chain.push_back({L - 1 < std::size(chainTexts) ? chainTexts[L - 1] : std::u16string(1, char16_t(u'A' + L)), L});
    chain.push_back({u"Z", 20});
    std::vector<std::u16string> letters;
    for (char16_t ch = u'a'; ch <= u'z'; ++ch)
        letters.push_back(std::u16string(1, ch));
    const struct {
        const char* what;
        std::vector<CodebookSymbol> book;
    } books[] = {
        {"codes of 1 to 20 bits", chain},
        {"the worked example (w below the table's bits)", example},
        {"a balanced code of letters", testsupport::completeCode(letters)},
    };
    for (const auto& book : books) {
        SCOPED_TRACE(book.what);
        CompressCanHuff c = loaded(codebookBytes(book.book));
        std::vector<std::u16string> symbols;
        for (const CodebookSymbol& s : book.book)
            if (!s.text.empty())
                symbols.push_back(s.text);
        std::mt19937 random(5);
        // The empty text comes first, so the stream opens with a lone separator.
        std::vector<std::u16string> texts = {u""};
        for (int i = 0; i < 300; ++i) {
            std::u16string t;
            for (size_t n = random() % 12; n > 0; --n)
                t += symbols[random() % symbols.size()];
            texts.push_back(t);
        }
        std::u16string huge;
        while (huge.size() < 3000)
            huge += symbols[random() % symbols.size()];
        texts.push_back(huge);
        texts.push_back(symbols.back());  // the last code of the bytes
        std::vector<uint8_t> buffer;
        bitWriter out(buffer, 0, 0);
        for (const std::u16string& t : texts)
            c.encode(out, t);
        // This is where the last code ends; both reads below must stop exactly here.
        const uint64_t endBit = out.position();
        std::vector<uint8_t> padded = buffer;
        // The 8 bytes of set bits after the block would change any code that the decoder read from
        // them.
        padded.insert(padded.end(), 8, 0xFF);
        for (size_t readable : {buffer.size(), padded.size()}) {
            bitReader in(padded.data(), buffer.size(), 0, 0, readable);
            for (size_t i = 0; i < texts.size(); ++i) {
                // The preset content checks that decode replaces the target text rather than
                // appending to it.
                std::u16string back = u"left over";
                c.decode(in, back);
                ASSERT_EQ(back, texts[i]) << "text " << i << ", " << readable << " bytes readable";
            }
            EXPECT_EQ(in.position(), endBit);
        }
    }
}

// A block that ends inside a text's codes is refused, also when the bytes
// beyond it are readable and hold the rest of the codes.
TEST(Codebook, StreamsEndingInsideATextAreRefused) {
    std::vector<CodebookSymbol> chain;
    for (unsigned L = 1; L <= 20; ++L)
        chain.push_back({L == 2 ? u"" : std::u16string(L == 7 ? 30 : 1, char16_t(u'a' + L)), L});
    chain.push_back({u"z", 20});
    CompressCanHuff c = loaded(codebookBytes(chain));
    const std::u16string text = u"bbz" + std::u16string(30, u'h') + u"dtbdz";
    uint64_t bits = 0;
    std::vector<uint8_t> bytes = encoded(c, text, bits);
    ASSERT_EQ(decoded(c, bytes), text);
    // Each cut from 0 to 9 bytes ends before bit 77. Each is tried with only the block readable
    // and again with all 10 bytes readable.
    for (size_t cut = 0; 8 * cut < bits; ++cut) {
        for (size_t readable : {cut, bytes.size()}) {
            bitReader in(bytes.data(), cut, 0, 0, readable);
            std::u16string back;
            EXPECT_THAT(errorOf([&] { c.decode(in, back); }), HasSubstr("runs past the variable area"))
                << cut << " of " << bytes.size() << " bytes, " << readable << " readable";
        }
    }
}

// --- Relations with codebook-coded texts.

class CodebookRelation : public testing::Test {
protected:
    // Each test gets its own folder, named after the test. The names codebook carries magic 4711
    // and plain carries none. The surrogate halves are separate symbols, so the letters used by
    // the first relation test can be coded.
    void SetUp() override {
        folder = filedriver::tempFolder() +
                 zarn::toWide(testing::UnitTest::GetInstance()->current_test_info()->name()) + u"/";
        filedriver::makeDirectories(folder);
        std::vector<std::u16string> alphabet = {u" ", u"e", u"ä", u"str", u"\xD834", u"\xDD1E"};
        for (char16_t ch = u'a'; ch <= u'z'; ++ch)
            alphabet.push_back(std::u16string(1, ch));
        for (char16_t ch = u'0'; ch <= u'9'; ++ch)
            alphabet.push_back(std::u16string(1, ch));
        testsupport::writeCodebook(zarn::toNarrow(folder + u"names.tcb"),
                                   codebookBytes(testsupport::completeCode(alphabet), {true, 4711}));
        testsupport::writeCodebook(zarn::toNarrow(folder + u"plain.tcb"),
                                   codebookBytes(testsupport::completeCode({u"x", u"y", u"\xE9"})));
        open(false);
    }
    void TearDown() override { close(); }
    // This replaces the driver and base over the folder. With scan set, the relation files already
    // in the folder are found; decodeOnly is passed on to the driver.
    void open(bool scan, bool decodeOnly = false) {
        driver = std::make_unique<tie_engine::driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}},
                                                         scan, decodeOnly);
        db = std::make_unique<base>();
        db->registerDriver(driver.get());
    }
    // The driver is unregistered before the base and then the driver are destroyed. This order
    // keeps the base from holding a pointer to a destroyed driver.
    void close() {
        if (db)
            db->unregisterDriver(driver.get());
        db.reset();
        driver.reset();
    }

    std::u16string folder;
    std::unique_ptr<tie_engine::driverTtr> driver;
    std::unique_ptr<base> db;
};

TEST_F(CodebookRelation, MixedCodecColumnsRoundTripAfterReloading) {
    std::vector<attrInfo> heading = {attrInfo("ID", _uint).setUniq(), attrInfo("NAME", _wstring).setCodec("names"),
                                     attrInfo("NOTE", _wstring), attrInfo("CODE", _string).setCodec("plain"),
                                     attrInfo("ALT", _wstring).setCodec("names:4711")};
    db->createRelation("ttr", "places", heading, nullptr);
    std::mt19937 random(7);
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz0123456789 ä\xD834\xDD1E";
    std::vector<std::vector<atom>> rows;
    for (uint32_t i = 0; i < 3000; ++i) {
        std::u16string name, note;
        for (size_t n = random() % 25; n > 0; --n)
            name.push_back(letters[random() % letters.size()]);
        for (size_t n = random() % 9; n > 0; --n)
            note.push_back(char16_t(random() % 0xD000 + 1));
        std::string code;
        for (size_t n = random() % 5; n > 0; --n)
            code.push_back("xy\xE9"[random() % 3]);
        // ALT ends every name with str, which is one multi-unit symbol of the names codebook.
        rows.push_back({atom(int64_t(i), _uint), atom(name), atom(note), atom(code), atom(name + u"str")});
    }
    {
        std::vector<projItem> ins;
        for (const attrInfo& a : heading)
            ins.push_back(projItem("places", a.name));
        query insert(db.get(), scheme(opInsert, ins, predItem()));
        insert.exec();
        for (const auto& r : rows)
            insert.input(r);
    }
    // Every row is read back once with a full codebook and once with a decode-only one, after the
    // relation has been reloaded by scanning.
    for (bool decodeOnly : {false, true}) {
        close();
        open(true, decodeOnly);
        auto* rel = static_cast<tie_engine::relationTtr2*>(db->findRelation("places"));
        ASSERT_NE(rel, nullptr);
        // After reloading, the codec name carries the codebook's magic: names becomes names:4711,
        // and plain, which has no magic, becomes plain:0.
        EXPECT_EQ(rel->attributes()[1].codec, "names:4711");
        EXPECT_EQ(rel->attributes()[3].codec, "plain:0");
        EXPECT_EQ(rel->attributes()[2].codec, "");
        std::vector<projItem> outs;
        for (const attrInfo& a : heading)
            outs.push_back(projItem("places", a.name));
        query select(db.get(), scheme(opRead, {relItem("places")}, outs, predItem()));
        size_t n = 0;
        if (select.exec()) {
            while (select.fetch()) {
                const std::vector<atom>& got = select.output();
                ASSERT_LT(n, rows.size());
                // Column 0, the ID, is skipped. The rows are compared in insertion order, so the
                // read must return them in that order.
                for (size_t k = 1; k < got.size(); ++k)
                    ASSERT_EQ(got[k].print(), rows[n][k].print()) << "row " << n << " column " << k;
                ++n;
            }
        }
        EXPECT_EQ(n, rows.size());
    }
}

TEST_F(CodebookRelation, CodecNamesAndMagicsAreChecked) {
    auto make = [this](const std::string& name, const std::string& codec) {
        // This returns the error text, which is empty when the relation is created.
        return errorOf([&] {
            db->createRelation("ttr", name, {attrInfo("T", _wstring).setCodec(codec)}, nullptr);
        });
    };
    EXPECT_EQ(make("a", "names"), "");
    EXPECT_EQ(make("b", "names:4711"), "");
    // plain has magic 0, so a requested magic of 5 is refused, and the message names both values.
    EXPECT_THAT(make("d", "plain:5"), HasSubstr("not compatible ttr.magic=5 cbk.magic=0"));
    EXPECT_EQ(make("c", "plain:0"), "");
    EXPECT_THAT(make("e", "absent"), HasSubstr("driverTtr::codebook cannot find codebook for _prefix='' name='absent'"));
    // Any codec name with a path part is refused before a file is looked up.
    for (const char* hostile : {"../names", "..", "a\\names", "/etc/names", "x//names"})
        EXPECT_THAT(make("f", hostile), HasSubstr("not a plain file name")) << hostile;
    // The "first/last" form reads last.tcb from the folder, or first_last.tcb
    // from the codebook directory.
    EXPECT_EQ(make("g", "any/plain"), "");
    std::u16string extra = folder + u"extra/";
    filedriver::makeDirectories(extra);
    testsupport::writeCodebook(zarn::toNarrow(extra + u"set_other.tcb"), codebookBytes(example));
    // From now on, set/other is resolved to set_other.tcb in this directory.
    driver->setCodebookDirectory(extra);
    EXPECT_EQ(make("h", "set/other"), "");
}

// The decoder may look at bytes past a record's max_varitem_size, but its
// texts must end within them: a file whose max_varitem_size is too small
// for its texts is refused, not read beyond it.
TEST_F(CodebookRelation, TextsEndWithinMaxVaritemSize) {
    db->createRelation("ttr", "short", {attrInfo("NAME", _wstring).setCodec("names")}, nullptr);
    {
        query insert(db.get(), scheme(opInsert, {projItem("short", "NAME")}, predItem()));
        insert.exec();
        for (int i = 0; i < 50; ++i)
            insert.input({atom(std::u16string(u"a text of some thirty letters ") + zarn::toWide(std::to_string(i)))});
    }
    close();
    const std::u16string path = folder + u"short.ttr";
    // The file is read only after close, so it holds every row written.
    std::vector<uint8_t> bytes = testing_support::fileBytes(path);
    // Each call reopens with a scan, so the relation is loaded afresh from the file on disk.
    auto readAll = [&] {
        open(true);
        query select(db.get(), scheme(opRead, {relItem("short")}, {projItem("short", "NAME")}, predItem()));
        size_t n = 0;
        if (select.exec())
            while (select.fetch())
                ++n;
        return n;
    };
    EXPECT_EQ(readAll(), 50u);
    close();
    // max_varitem_size 4 bytes short of the longest record's texts: the
    // bytes after it are there (and readable), but no text may end in them.
    const uint32_t longest = testing_support::u32(bytes, 284);
    // A value below 256 lives only in the field's lowest byte, so writing that byte alone sets the
    // whole field to longest - 4. The lower bound keeps the result positive.
    ASSERT_GT(longest, 12u);
    ASSERT_LT(longest, 256u);
    bytes[284] = uint8_t(longest - 4);
    testing_support::writeBytes(path, bytes);
    // The shortened limit makes the decoder refuse the longest record's texts rather than read
    // past the limit.
    EXPECT_THAT(errorOf([&] { readAll(); }), HasSubstr("runs past the variable area"));
}

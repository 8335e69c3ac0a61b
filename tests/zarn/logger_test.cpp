/*
 * Tests the shared zarn logger and the texts built on it. Each record is a level-and-timestamp
 * prefix, then the message and one line feed. Long messages are cut, reopening empties the file,
 * and a failed open leaves the logger without a stream. Thrown and caught exceptions, exception
 * messages and tuple name lookups are checked by reading back the log file each test writes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/TestFiles.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"
#include "zarn/tuple.h"

using namespace zarn;
using testing_support::readAll;
using testing_support::TempDir;

namespace {

// Opens a fresh log, runs the writes, returns the file's text.
template <typename F>
std::string logged(F&& writes)
{
    // Every test goes through logger(), one shared logger, so each call here reopens it on a fresh
    // file and detaches it again afterwards.
    TempDir dir;
    std::string file = dir.file("t.log");
    EXPECT_TRUE(logger().open(toWide(file)));
    writes();
    std::string text = readAll(file);
    logger().open(nullptr);  // leaves the logger without a stream
    return text;
}

// The 24-character prefix of each record: a three-letter level, a space, the date, a space, the
// time and a space (3 + 1 + 10 + 1 + 8 + 1).
const std::regex stamp("^(DMP|ERR|WRN) \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} ");

}  // namespace

TEST(Logger, RecordFormat)
{
    std::string text = logged([] {
        logger().dump("import %s", "started");
        logger().error("");
        logger().warning("already ends\n");
    });
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(std::regex_search(all[0], stamp));
    EXPECT_EQ(all[0].substr(0, 4), "DMP ");
    EXPECT_EQ(all[0].substr(24), "import started");
    EXPECT_EQ(all[1].substr(0, 4), "ERR ");
    EXPECT_EQ(all[1].size(), 24u);  // stamp, then the line feed alone
    // A message already ending in a line feed gets no second one; the total of three lines shows
    // this.
    EXPECT_EQ(all[2].substr(24), "already ends");
}

TEST(Logger, LongTextsAreCut)
{
    // A body of 1018 x's is kept whole. From 1019 on, the record holds 1019 x's followed by "...",
    // so 1019 itself is already marked as cut.
    for (size_t n : {1018u, 1019u, 3000u}) {
        std::string body(n, 'x');
        std::string text = logged([&] { logger().dump("%s", body.c_str()); });
        std::string record = text.substr(24);
        if (n < 1019)
            EXPECT_EQ(record, body + "\n");
        else
            EXPECT_EQ(record, std::string(1019, 'x') + "...\n") << n;
    }
}

TEST(Logger, ReopenEmptiesAndFailedOpenDrops)
{
    TempDir dir;
    std::string file = dir.file("again.log");
    ASSERT_TRUE(logger().open(toWide(file)));
    logger().dump("first");
    // Opening the same file again starts it empty.
    ASSERT_TRUE(logger().open(toWide(file)));
    logger().dump("second");
    std::string text = readAll(file);
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);

    // Opening in a missing folder fails and leaves no stream, so dump then returns false, as does
    // open(nullptr).
    EXPECT_FALSE(logger().open(toWide(dir.file("missing/dir/x.log"))));
    EXPECT_FALSE(logger().dump("dropped"));
    EXPECT_FALSE(logger().open(nullptr));
}

TEST(Logger, ThrowAndCatchRecords)
{
    std::string text = logged([] {
        try {
            // ZARN_THROW logs an "Exception thrown" record naming this file and line, and its
            // message gains the "quillmoor exception: " prefix.
            ZARN_THROW("Driver '%s' is not supported", "xyz");
        } catch (const exception& ex) {
            ZARN_LOG_CAUGHT(caughtZarn, ex.what());
        }
        logCaught(caughtAny, "MainConsole", 7, "no message");
    });
    EXPECT_TRUE(std::regex_search(text, std::regex("ERR [^\n]* Exception thrown: logger_test\\(\\d+\\)\n")));
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Exception zarn::exception& ex caught: logger_test\\(\\d+\\) "
                         "message:'quillmoor exception: Driver 'xyz' is not supported'\n")));
    EXPECT_NE(text.find("Exception ... caught: MainConsole(7) message:'no message'\n"), std::string::npos);
    // In this example the directories before src and the extension are dropped.
    EXPECT_EQ(sourceLocation("/home/u/tobrin/src/import/Importer.cpp"), "src/import/Importer");
}

TEST(Exception, Texts)
{
    EXPECT_STREQ(exception().what(), "quillmoor generic exception");
    EXPECT_STREQ(exception("Driver '%s' is not supported", "csv").what(),
                 "quillmoor exception: Driver 'csv' is not supported");
    std::string longText(5000, 'y');
    exception cut("%s", longText.c_str());
    // Messages are cut to 1023 characters with the prefix included; the prefix "quillmoor
    // exception: " is 21 of them.
    EXPECT_EQ(std::string(cut.what()).size(), 1023u);
    EXPECT_EQ(std::string(cut.what()).substr(0, 21), "quillmoor exception: ");
    // Built from a std::runtime_error, the text gets no prefix and is cut to the same 1023
    // characters.
    exception copied{std::runtime_error(longText)};
    EXPECT_EQ(std::string(copied.what()), std::string(1023, 'y'));
}

TEST(Tuple, ParseAndPrintWithWarnings)
{
    std::string text = logged([] {
        // Names map to values. "Import" fails because names are matched case-sensitively, and both
        // it and the unknown value 3 log a warning, giving 0 or an empty text.
        EXPECT_EQ(parseValue(tuples::data_meaning, u"icon"), 1);
        EXPECT_EQ(parseValue(tuples::data_meaning, "area"), 4);
        EXPECT_EQ(parseValue(tuples::purpose, u"Import"), 0);  // case-sensitive
        EXPECT_EQ(parseValue(tuples::purpose, static_cast<const char*>(nullptr)), 0);
        EXPECT_EQ(printValue(tuples::data_meaning, 3), "");
        EXPECT_EQ(printValueWide(tuples::purpose, 32), u"import");
        EXPECT_EQ(printValue(tuples::purpose, 4095), "all");
    });
    EXPECT_NE(text.find("WRN"), std::string::npos);
    EXPECT_NE(text.find("Tuple::parseValueUnicode - parsing value 'Import' in 'purpose' tuple failed"),
              std::string::npos);
    EXPECT_NE(text.find("Tuple::printValueCodepage - printing value '3' from 'data_meaning' tuple failed"),
              std::string::npos);
    // exactly two warnings: the null name gives the default silently
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

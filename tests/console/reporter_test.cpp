/*
 * Drives ConsoleReporter on a string stream and checks its progress bar and messages. The bar is
 * 74 dots wide and shows round(position * 74 / total) dots, with halves rounded up. Moving
 * backward erases dots with "\b \b", which visible() replays. setPosition(-1) completes the bar
 * with "100%\r\n" and sets the dot count to 0. The message tests check the prefix for each kind,
 * step numbering and its reset, and the cut at 250 characters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "console/ConsoleReporter.h"

using import::MessageKind;
using tobrin::ConsoleReporter;

namespace {
// The line as a terminal shows it: "\b \b" erases the dot before it.
std::string visible(const std::string& raw)
{
    // Each "\b \b" drops the last shown character, and i += 2 together with the loop step skips
    // all three bytes.
    std::string shown;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw.compare(i, 3, "\b \b") == 0) {
            shown.pop_back();
            i += 2;
        } else {
            shown += raw[i];
        }
    }
    return shown;
}
}  // namespace

TEST(ConsoleReporter, DotsFollowThePosition)
{
    std::ostringstream out;
    ConsoleReporter reporter(out);
    reporter.start(100);
    reporter.setPosition(37);
    EXPECT_EQ(out.str(), std::string(27, '.'));  // 37 * 74 / 100 = 27.38
    // 10 * 74 / 100 = 7.4, which rounds to 7, so 20 of the 27 dots are erased.
    reporter.setPosition(10);
    EXPECT_EQ(reporter.dotsShown(), 7);
    EXPECT_EQ(visible(out.str()), std::string(7, '.'));
    std::string before = out.str();
    reporter.setPosition(10);  // unchanged: no redraw
    EXPECT_EQ(out.str(), before);
    // -1 fills the bar to 74 dots, appends "100%\r\n" and sets the dot count back to 0.
    reporter.setPosition(-1);
    EXPECT_EQ(visible(out.str()), std::string(74, '.') + "100%\r\n");
    EXPECT_EQ(reporter.dotsShown(), 0);
}

TEST(ConsoleReporter, HalvesRoundAwayFromZeroAndStepsCap)
{
    std::ostringstream out;
    ConsoleReporter reporter(out);
    reporter.start(4);  // 1 * 74 / 4 = 18.5 -> 19
    EXPECT_TRUE(reporter.step());
    EXPECT_EQ(reporter.dotsShown(), 19);
    // Steps past the total are capped at 4.
    for (int i = 0; i < 10; ++i)
        reporter.step();
    EXPECT_EQ(reporter.position(), 4);
    EXPECT_EQ(reporter.dotsShown(), 74);
    reporter.setPosition(-1);  // already at total: still prints 100%
    EXPECT_EQ(out.str().substr(out.str().size() - 6), "100%\r\n");
}

TEST(ConsoleReporter, DotsMatchTheRoundedShareWhateverTheSteps)
{
    // Record after record, jumps back and forth, totals of every size: the
    // bar always shows round(pos * 74 / total) dots.
    std::mt19937 random(11);
    // The totals sit near 74 and 148 to produce exact halves, and 2147483647 checks that position
    // * 74 does not overflow 32 bits.
    const int32_t totals[] = {1, 3, 73, 74, 75, 147, 148, 149, 1000, 99991, 1000000, 2147483647};
    for (int32_t total : totals) {
        std::ostringstream out;
        ConsoleReporter reporter(out);
        reporter.start(total);
        // Large totals are only run up to 300000 steps.
        int64_t steps = std::min<int64_t>(total, 300000);
        for (int64_t i = 0; i < steps; ++i) {
            if (random() % 1000 == 0) {
                // About one call in a thousand jumps to a position in [0, total]; uint32_t keeps
                // total + 1 from overflowing.
                reporter.setPosition(int32_t(random() % (uint32_t(total) + 1)));
            } else {
                reporter.step();
            }
            // The expected count is worked out in 64 bits and as a double, so it cannot wrap.
            int32_t expected = int32_t(std::llround(double(int64_t(reporter.position()) * 74) / total));
            ASSERT_EQ(reporter.dotsShown(), expected) << total << " at " << reporter.position();
        }
        reporter.setPosition(-1);
        // start resets the position, so one step shows round(74 / total): 74 for 1, 25 for 3
        // (24.67), 1 for 148 (0.5) and 0 for 149.
        reporter.start(total);
        reporter.step();
        ASSERT_EQ(reporter.dotsShown(), int32_t(std::llround(74.0 / total)));
    }
}

TEST(ConsoleReporter, MessagesByKind)
{
    std::ostringstream out;
    ConsoleReporter reporter(out);
    // Step messages get a numbered "[Step n] : " prefix; the bool adds "\r\n"; Error and Warning
    // begin with "\r\n" and a label; Result and Info print plain text.
    reporter.message(MessageKind::Step, true, "test %d source objects... ", 120);
    reporter.message(MessageKind::Step, false, "write database files...");
    reporter.message(MessageKind::Error, true, "%ls", u"C:/x/tobrin_config.xml");
    reporter.message(MessageKind::Warning, false, "careful");
    reporter.message(MessageKind::Result, true, "%d map objects loaded.", 5);
    reporter.message(MessageKind::Info, true, "Import started, output path is '%ls'", u"/o/");
    EXPECT_EQ(out.str(),
              "[Step 1] : test 120 source objects... \r\n"
              "[Step 2] : write database files..."
              "\r\nError: C:/x/tobrin_config.xml\r\n"
              "\r\nWarning: careful"
              "5 map objects loaded.\r\n"
              "Import started, output path is '/o/'\r\n");
    // resetSteps starts the numbering again at 1.
    reporter.resetSteps();
    reporter.message(MessageKind::Step, false, "again");
    EXPECT_NE(out.str().find("[Step 1] : again"), std::string::npos);
}

TEST(ConsoleReporter, LongMessagesAreCutAt250)
{
    // 249 characters pass whole, while 250 or more become 250 characters followed by "...".
    for (size_t n : {249u, 250u, 400u}) {
        std::ostringstream out;
        ConsoleReporter reporter(out);
        std::string text(n, 'm');
        reporter.message(MessageKind::Info, false, "%s", text.c_str());
        if (n < 250)
            EXPECT_EQ(out.str(), text);
        else
            EXPECT_EQ(out.str(), std::string(250, 'm') + "...") << n;
    }
}

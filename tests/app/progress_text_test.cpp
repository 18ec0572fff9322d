// The progress line's text: the facts it shows for each kind of work, its fitting into a terminal's
// columns (Chinese text takes two columns a character), and the rate and time-left estimate fed with
// made-up clock readings.

#include <gtest/gtest.h>

#include "app/display_width.h"
#include "app/progress_rate.h"
#include "app/progress_text.h"
#include "app/strings.h"
#include "app/utf_text.h"

namespace tabulon {
namespace {

// Switches to English so expected lines are English, and puts "zh" back after each test so later
// tests keep the Chinese default.
class ProgressText : public ::testing::Test {
protected:
    void SetUp() override { SelectLanguage("en"); }
    void TearDown() override { SelectLanguage("zh"); }
};

// With kMiB as the unit, positions and totals count whole MiB.
constexpr uint32_t kMiB = 1 << 20;

TEST_F(ProgressText, ShowsWhatHowFarHowFastAndHowLong) {
    // A ProgressFacts here lists status, position, total, bytes per step (0 for plain items), rate
    // in steps per second, seconds left and seconds elapsed.
    struct Case {
        const char* what;
        ProgressFacts facts;
        ProgressLayout layout;
        const char* line;
    };
    // Traces: 4096 sector steps a second × 512 bytes is 2.0 MiB/s. Time left is rounded up, so 0.4
    // s and 0.5 s show 0:01 and 3723.2 s shows 1:02:04. Elapsed time is rounded down: 0.7 s shows
    // 0:00 and 75.2 s shows 1:15. 396,000 s is 110 hours, past the 100-hour cut, so elapsed is
    // shown. ESC and CR become spaces. A 20-cell bar at 25% has five marks.
    const Case cases[] = {
        {"bytes with a total", {u"Scanning", 64, 256, kMiB, 32.0, 6.0, 2.5}, ProgressLayout::Log,
         "Scanning  25%  64.0/256.0 MiB  32.0 MiB/s  0:06 left"},
        {"a fast rate in whole MiB", {u"Scanning", 1, 2, kMiB, 250.0, 0.4, 9}, ProgressLayout::Log,
         "Scanning  50%  1.0/2.0 MiB  250 MiB/s  0:01 left"},
        {"sectors as steps", {u"Scanning", 2048, 4096, 512, 4096.0, 0.5, 1}, ProgressLayout::Log,
         "Scanning  50%  1.0/2.0 MiB  2.0 MiB/s  0:01 left"},
        {"items", {u"Saving a.xls", 3, 12, 0, 1.5, 6.0, 2}, ProgressLayout::Log, "Saving a.xls  25%  3/12  1.5/s  0:06 left"},
        {"many items a second", {u"Saving", 300, 1200, 0, 150.4, 6.0, 2}, ProgressLayout::Log, "Saving  25%  300/1200  150/s  0:06 left"},
        {"no rate yet: time so far", {u"Scanning", 0, 100, 0, {}, {}, 0.7}, ProgressLayout::Log, "Scanning  0%  0/100  0:00 elapsed"},
        {"no total and nothing counted: no rate", {u"Found 2", 0, 0, 0, 0.0, {}, 75.2}, ProgressLayout::Log, "Found 2  1:15 elapsed"},
        {"no total, counted bytes", {u"Reading", 40, 0, kMiB, 20.0, {}, 2}, ProgressLayout::Log, "Reading  40.0 MiB  20.0 MiB/s  0:02 elapsed"},
        {"a position past its total", {u"Scanning", 130, 100, 0, {}, {}, 1}, ProgressLayout::Log, "Scanning  100%  100/100  0:01 elapsed"},
        {"no status text", {u"", 0, 0, 0, {}, {}, 3}, ProgressLayout::Log, "working  0:03 elapsed"},
        {"an estimate beyond 100 hours is no promise", {u"Scanning", 1, 100, 0, 0.001, 99000.0 * 4, 5}, ProgressLayout::Log,
         "Scanning  1%  1/100  0.0/s  0:05 elapsed"},
        {"hours", {u"Scanning", 1, 100, 0, 0.1, 3723.2, 5}, ProgressLayout::Log, "Scanning  1%  1/100  0.1/s  1:02:04 left"},
        {"control characters of a disk's name", {u"Saving \x1b[2Ja\r.xls", 0, 0, 0, {}, {}, 0}, ProgressLayout::Log,
         "Saving  [2Ja .xls  0:00 elapsed"},
        {"a bar on a terminal", {u"Scanning", 64, 256, kMiB, 32.0, 6.0, 2.5}, ProgressLayout::Terminal,
         "Scanning  [#####---------------]  25%  64.0/256.0 MiB  32.0 MiB/s  0:06 left"},
        {"a full bar", {u"Scanning", 256, 256, kMiB, 32.0, 0.0, 2.5}, ProgressLayout::Terminal,
         "Scanning  [####################]  100%  256.0/256.0 MiB  32.0 MiB/s  0:00 left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 200 columns is wide enough that no case is cut.
        EXPECT_EQ(ProgressLineText(c.facts, c.layout, 200), c.line);
    }
}

// The bar and its gap take 22 + 2 columns and the numbers with their gap take 44. At 85 columns,
// the 41-column status plus 44 fits exactly once the bar is dropped. At 79, 60 and 52 the status
// keeps 35, 16 and 8 columns, ellipsis included. At 30 the 42-column numbers cannot fit, so only
// the cut status remains.
TEST_F(ProgressText, FitsATerminalLineByDroppingTheBarThenCuttingTheStatus) {
    const ProgressFacts english {u"Scanning for lost files on the whole disk", 64, 256, kMiB, 32.0, 6.0, 2.5};
    const ProgressFacts chinese {u"正在扫描丢失的文件，请稍候，这可能需要几分钟", 64, 256, kMiB, 32.0, 6.0, 2.5};
    const std::string numbers = "25%  64.0/256.0 MiB  32.0 MiB/s  0:06 left";  // 42 columns, 44 with the gap
    struct Case {
        const ProgressFacts* facts;
        size_t columns;
        std::string line;
    };
    const Case cases[] = {
        {&english, 200, "Scanning for lost files on the whole disk  [#####---------------]  " + numbers},
        {&english, 85, "Scanning for lost files on the whole disk  " + numbers},
        {&english, 79, "Scanning for lost files on the who…  " + numbers},
        {&english, 60, "Scanning for lo…  " + numbers},
        {&english, 52, "Scannin…  " + numbers},
        {&english, 30, "Scanning for lost files on th…"},
        {&chinese, 79, "正在扫描丢失的文件，请稍候，这可能…  " + numbers},
        // 16 columns for the status: 7 wide characters and "…"; an 8th would not fit whole.
        {&chinese, 60, "正在扫描丢失的…  " + numbers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        // Each case is measured in display columns; 17 wide characters plus "…" fill the 35
        // columns left at 79.
        const std::string line = ProgressLineText(*c.facts, ProgressLayout::Terminal, c.columns);
        EXPECT_EQ(line, c.line);
        // Every line must also fit its width once converted back from UTF-8, so a wide character
        // is never split across the limit.
        EXPECT_LE(DisplayColumns(FromUtf8(line)), c.columns);
    }
}

// With the log layout a width of 0 still gives the whole line, so only the Chinese labels and word
// order are under test.
TEST_F(ProgressText, SpeaksTheChosenLanguage) {
    SelectLanguage("zh");
    EXPECT_EQ(ProgressLineText({u"正在扫描", 64, 256, kMiB, 32.0, 6.0, 2.5}, ProgressLayout::Log, 0),
              "正在扫描  25%  64.0/256.0 MiB  32.0 MiB/秒  剩余 0:06");
    EXPECT_EQ(ProgressLineText({u"", 0, 0, 0, {}, {}, 3}, ProgressLayout::Log, 0), "正在处理  已用 0:03");
}

TEST(DisplayWidth, CountsWideCharactersTwiceAndCutsOnWholeCharacters) {
    EXPECT_EQ(DisplayColumns(u"abc"), 3u);
    EXPECT_EQ(DisplayColumns(u"扫描ab"), 6u);
    EXPECT_EQ(DisplayColumns(u"e\u0301"), 1u);  // a combining accent takes no column
    EXPECT_EQ(DisplayColumns(u"\xD800x"), 2u);  // a lone surrogate shows as one replacement character
    EXPECT_EQ(FitToColumns(u"扫描文件", 8), "扫描文件");
    // At 7 columns three wide characters take 6, leaving one for "…". At 6 columns "…" would not
    // fit after three, so only two are kept.
    EXPECT_EQ(FitToColumns(u"扫描文件", 7), "扫描文…");
    EXPECT_EQ(FitToColumns(u"扫描文件", 6), "扫描…");
    // Zero columns give an empty string, not a lone ellipsis.
    EXPECT_EQ(FitToColumns(u"abc", 0), "");
}

// Readings of a made-up clock: seconds, position.
struct Reading {
    double seconds;
    int64_t pos;
};

// Add takes seconds, position, total and bytes per step. Steady: 20 steps in 2 s is 10/s, and (100
// − 20) / 10 = 8 s left. Window: only 11 s to 21 s count, which is 10 steps in 10 s = 1/s and (100
// − 70) / 1 = 30 s. A reading older than the last one changes nothing.
TEST(ProgressRate, EstimatesFromTheLastSecondsOfTheCurrentPhase) {
    struct Case {
        const char* what;
        std::vector<Reading> readings;
        int64_t max;
        std::optional<double> perSecond;
        std::optional<double> left;
    };
    const Case cases[] = {
        {"one reading", {{0, 0}}, 100, {}, {}},
        {"less than a second", {{0, 0}, {0.5, 10}}, 100, {}, {}},
        {"steady", {{0, 0}, {1, 10}, {2, 20}}, 100, 10.0, 8.0},
        {"no total: a rate, no time left", {{0, 0}, {2, 20}}, 0, 10.0, {}},
        {"stalled: no time left", {{0, 5}, {1, 5}, {2, 5}}, 100, 0.0, {}},
        // Fast at first, then slow: only the last 10 s count.
        {"a window", {{0, 0}, {1, 50}, {11, 60}, {21, 70}}, 100, 1.0, 30.0},
        {"a clock reading from the past is ignored", {{0, 0}, {2, 20}, {1, 90}}, 100, 10.0, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressRate rate;
        for (const Reading& r : c.readings) rate.Add(r.seconds, r.pos, c.max, 512);
        // Optionals are compared exactly, so a missing estimate must be nullopt and a present one
        // must equal the value exactly.
        EXPECT_EQ(rate.StepsPerSecond(), c.perSecond);
        EXPECT_EQ(rate.SecondsLeft(), c.left);
    }
}

TEST(ProgressRate, StartsAfreshWhenTheWorkEntersANewPhase) {
    ProgressRate rate;
    rate.Add(0, 0, 100, 512);
    rate.Add(5, 50, 100, 512);
    ASSERT_EQ(rate.StepsPerSecond(), 10.0);
    // A changed total or bytes per step starts a new phase and drops the old readings, so the
    // sector rate cannot leak into the file count.
    rate.Add(6, 1, 10, 0);  // a new total and unit: files after sectors
    EXPECT_EQ(rate.StepsPerSecond(), std::nullopt);
    rate.Add(8, 5, 10, 0);
    EXPECT_EQ(rate.StepsPerSecond(), 2.0);
    // Since the phase began at 6 s, 4 steps in 2 s is 2/s, and (10 − 5) / 2 = 2.5 s left.
    EXPECT_EQ(rate.SecondsLeft(), 2.5);
    rate.Add(9, 2, 10, 0);  // the position went back: a new pass
    EXPECT_EQ(rate.StepsPerSecond(), std::nullopt);
}

}  // namespace
}  // namespace tabulon

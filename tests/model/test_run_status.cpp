/*
 * Checks the figures of the run's status panel: the small formatters first, then UpdateRunStatus,
 * which combines them. UpdateRunStatus takes the run state, the clock and a position in the
 * current list, and sends fields and bar positions to a fake view that records them in order.
 * Times are 32-bit millisecond ticks that may wrap, so differences are taken modulo 2^32.
 * BeginUntimed and EndUntimed bracket a stretch that must not count, by moving the start tick
 * forward.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/run_status.h"
#include "tests/support/fakes.h"

namespace vellumar {
namespace {

TEST(FormatDuration, HoursColonMinutesPointSeconds) {
    // Milliseconds are cut off, not rounded: 59'999 still shows 59 seconds. Hours grow past two
    // digits. The largest tick, 4'294'967'295 ms, is 4'294'967 whole seconds, which is 1193 hours,
    // 2 minutes and 47 seconds.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00.00"},
        {999, "00:00.00"},
        {59'999, "00:00.59"},
        {61'500, "00:01.01"},
        {3'599'999, "00:59.59"},
        {3'600'000, "01:00.00"},
        {3'723'000, "01:02.03"},
        {360'000'000, "100:00.00"},
        {std::numeric_limits<uint32_t>::max(), "1193:02.47"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(FormatDuration(ms), text) << ms;
}

// The width is a minimum: longer texts come back whole, and a width of 0 adds nothing.
TEST(PadLeftZeros, FillsOnlyShortTexts) {
    EXPECT_EQ(PadLeftZeros("", 2), "00");
    EXPECT_EQ(PadLeftZeros("7", 2), "07");
    EXPECT_EQ(PadLeftZeros("42", 2), "42");
    EXPECT_EQ(PadLeftZeros("123", 2), "123");
    EXPECT_EQ(PadLeftZeros("ab", 5), "000ab");
    EXPECT_EQ(PadLeftZeros("x", 0), "x");
}

TEST(ShortenDirName, KeepsTheLast27CharactersInLowerCase) {
    struct Case {
        std::string dir;
        size_t length;  // guards the premise of the row
        std::string shown;
    };
    // The limit counts bytes, and the three dots come on top of it. At 27 bytes the name is shown
    // whole; at 28 the leading slash is dropped and the dots take its place.
    const Case cases[] = {
        {"/Pictures/Holiday/2024/Sea/", 27, "/pictures/holiday/2024/sea/"},
        {"/Pictures/Holiday/2024/Seas/", 28, "...pictures/holiday/2024/seas/"},
        {"/home/u/Pictures/Holiday/2024/Sea/", 34, ".../pictures/holiday/2024/sea/"},
        {"/Fotos/\xC3\x84pfel/", 14, "/fotos/\xC3\x84pfel/"},  // Ä keeps its bytes
        {"/", 1, "/"},
        // The 27-byte tail would start inside "é": the tail starts after it.
        {"/a\xC3\xA9"
         "Bcdefghijklmnopqrstuvwxyz/",
         30, "...bcdefghijklmnopqrstuvwxyz/"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.dir.size(), c.length) << c.dir;
        EXPECT_EQ(ShortenDirName(c.dir), c.shown) << c.dir;
    }
}

TEST(SpeedText, PicturesPerMinuteWithOneDecimal) {
    struct Case {
        int32_t done;
        uint32_t elapsed;
        const char* text;
    };
    // The speed is done * 60'000 / elapsed, rounded to one decimal: 1 picture in 7'000 ms is 8.57,
    // shown as 8.6. With no time elapsed it is 0.0, which avoids the division by zero.
    const Case cases[] = {
        {3, 30'000, "6.0 ppm"},    {47, 120'000, "23.5 ppm"},   {1, 7'000, "8.6 ppm"},
        {0, 30'000, "0.0 ppm"},    {0, 0, "0.0 ppm"},           {5, 0, "0.0 ppm"},
        {1, 3'600'000, "0.0 ppm"}, {1000, 1000, "60000.0 ppm"}, {2, 60'000, "2.0 ppm"},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeedText(c.done, c.elapsed), c.text) << c.done << " " << c.elapsed;
}

TEST(UpdateRunStatus, RefreshesThePanelInOrderAndLetsMessagesRun) {
    struct Case {
        const char* what;
        uint32_t runStart, now;
        int32_t done, total, position, listSize;
        std::vector<std::string> events;
    };
    // The remaining time is elapsed * (total - done) / done: 30 s * 7 / 3 is 70 s, shown as
    // 00:01.10. It stays at zero when more is done than was counted, and stops at the largest
    // 32-bit value when the estimate is greater. In the wrapped row 0x1000 - 0xFFFFF000 is 0x2000,
    // or 8192 ms, which leaves 4096 ms for the third picture.
    const Case cases[] = {
        {"3 of 10 in 30 s",
         1000,
         31'000,
         3,
         10,
         3,
         10,
         {"field TimeDisplay=00:00.30", "field RemainDisplay=00:01.10", "pos ProgressBar=3", "pos TotalBar=3",
          "field PicCountDisplay=3/10", "field SpeedDisplay=6.0 ppm", "process"}},
        {"nothing done yet keeps the remaining time",
         1000,
         6000,
         0,
         10,
         0,
         4,
         {"field TimeDisplay=00:00.05", "pos ProgressBar=0", "pos TotalBar=0", "field PicCountDisplay=0/4",
          "field SpeedDisplay=0.0 ppm", "process"}},
        {"no time passed",
         5000,
         5000,
         1,
         4,
         1,
         2,
         {"field TimeDisplay=00:00.00", "field RemainDisplay=00:00.00", "pos ProgressBar=1", "pos TotalBar=1",
          "field PicCountDisplay=1/2", "field SpeedDisplay=0.0 ppm", "process"}},
        {"more done than counted",
         0,
         60'000,
         12,
         10,
         5,
         7,
         {"field TimeDisplay=00:01.00", "field RemainDisplay=00:00.00", "pos ProgressBar=5",
          "pos TotalBar=12", "field PicCountDisplay=5/7", "field SpeedDisplay=12.0 ppm", "process"}},
        {"tick wrapped since the start",
         0xFFFFF000u,
         0x1000u,
         2,
         3,
         2,
         3,
         {"field TimeDisplay=00:00.08", "field RemainDisplay=00:00.04", "pos ProgressBar=2", "pos TotalBar=2",
          "field PicCountDisplay=2/3", "field SpeedDisplay=14.6 ppm", "process"}},
        {"estimate beyond 32 bits",
         0,
         2'000'000'000u,
         1,
         std::numeric_limits<int32_t>::max(),
         1,
         1,
         {"field TimeDisplay=555:33.20", "field RemainDisplay=1193:02.47", "pos ProgressBar=1",
          "pos TotalBar=1", "field PicCountDisplay=1/1", "field SpeedDisplay=0.0 ppm", "process"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestRun run;
        // A value set beforehand shows whether the field was left alone; writing it directly
        // records no event.
        run.status.fields[StatusField::RemainDisplay] = "12:34.56";
        run.state.RunStartTick = c.runStart;
        run.state.PicturesDone = c.done;
        run.state.TotalPictures = c.total;
        run.clock.now = c.now;
        // Position and list size feed ProgressBar and PicCountDisplay, while TotalBar, the speed
        // and the remaining time come from the counts in the run state.
        UpdateRunStatus(run.ctx, c.position, c.listSize);
        EXPECT_EQ(run.status.events, c.events);
        // With nothing done there is no rate to estimate from, so the earlier text must survive.
        if (c.done == 0) {
            EXPECT_EQ(run.status.fields[StatusField::RemainDisplay], "12:34.56");
        }
        // The run state is only read.
        EXPECT_EQ(run.state.RunStartTick, c.runStart);
        EXPECT_EQ(run.state.PicturesDone, c.done);
    }
}

TEST(UntimedStretch, IsLeftOutOfTheRunClockAcrossTheWrap) {
    test::TestRun run;
    run.state.RunStartTick = 0xFFFFFFF0u;
    run.clock.now = 0xFFFFFF00u;
    BeginUntimed(run.ctx);
    EXPECT_EQ(run.state.PauseStartTick, 0xFFFFFF00u);
    EXPECT_EQ(run.state.RunStartTick, 0xFFFFFFF0u);
    run.clock.now = 0x100u;  // 0x200 ms later, past the wrap
    EndUntimed(run.ctx);
    // The start moves by the length of the pause: 0xFFFFFFF0 + 0x200 wraps to 0x1F0.
    EXPECT_EQ(run.state.RunStartTick, 0x1F0u);

    // Elapsed time afterwards counts only the timed part.
    run.state.PicturesDone = 1;
    run.state.TotalPictures = 1;
    // 2000 ms after the moved start, the panel must show two seconds, with the 512 ms of the pause
    // left out.
    run.clock.now = 0x1F0u + 2000;
    UpdateRunStatus(run.ctx, 1, 1);
    EXPECT_EQ(run.status.fields[StatusField::TimeDisplay], "00:00.02");
}

}  // namespace
}  // namespace vellumar

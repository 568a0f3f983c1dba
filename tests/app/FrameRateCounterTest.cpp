// The frame-rate counter: averages over whole intervals, unchanged in between.
#include <gtest/gtest.h>

#include "app/FrameRateCounter.h"

namespace {

TEST(FrameRateCounter, UpdatesOnlyOnceAnIntervalHasPassed)
{
    FrameRateCounter counter(10.0);
    // At 11.0 three frames over 1.0 s show 3, and the count restarts. At 12.5 two frames over 1.5
    // s show 1.33: the divisor is the time really passed, not a fixed second.
    struct Step {
        double time;
        float shown;
        int counted;
    } steps[] = {
        {10.2, 0, 1}, {10.9, 0, 2}, {11.0, 3, 0}, {11.5, 3, 1}, {12.5, 2 / 1.5f, 0}, {12.6, 2 / 1.5f, 1},
    };
    for (const Step& s : steps) {
        counter.countFrame(s.time);
        EXPECT_FLOAT_EQ(s.shown, counter.framesPerSecond) << s.time;
        EXPECT_EQ(s.counted, counter.frames) << s.time;
    }
    EXPECT_DOUBLE_EQ(12.5, counter.lastUpdate);
}

}  // namespace

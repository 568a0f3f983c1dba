// Frames per second, averaged over whole update intervals.
#pragma once

#include <cstdint>

struct FrameRateCounter {
    std::int32_t frames;
    double lastUpdate;
    float framesPerSecond;
    double interval;

    explicit FrameRateCounter(double createdAt) : frames(0), lastUpdate(createdAt), framesPerSecond(0), interval(1.0) {}

    // Counts one frame; once an interval has passed since the last update the rate becomes
    // the frames counted divided by the time elapsed, and counting starts again.
    void countFrame(double time);
};

// Frames per second, averaged over whole update intervals.
#include "app/FrameRateCounter.h"

void FrameRateCounter::countFrame(double time)
{
    ++frames;
    double elapsed = time - lastUpdate;
    if (elapsed >= interval) {
        framesPerSecond = static_cast<float>(frames / elapsed);
        frames = 0;
        lastUpdate = time;
    }
}

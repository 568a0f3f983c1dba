// Chooses, frame after frame, the faster of two ways of drawing that give the
// same picture: the one whose recent frames cost less, with a frame of the
// other every few frames, so that its cost stays current as the view changes.
#pragma once

class FasterOfTwo {
public:
    // The way the next frame is drawn: 0 or 1.
    int next()
    {
        ++frames;
        if (!measured[0] || !measured[1])
            current = measured[1] ? 0 : 1;
        else {
            const int faster = average[1] <= average[0] ? 1 : 0;
            current = frames % TRIAL_EVERY == 0 ? 1 - faster : faster;
        }
        return current;
    }

    // What the frame drawn the way next gave cost.
    void took(double cost)
    {
        average[current] = measured[current] ? (1 - WEIGHT) * average[current] + WEIGHT * cost : cost;
        measured[current] = true;
    }

private:
    static constexpr int TRIAL_EVERY = 32;
    static constexpr double WEIGHT = 0.25;  // of the newest cost in the running average
    double average[2] = {0, 0};
    bool measured[2] = {false, false};
    int current = 1;
    unsigned frames = 0;
};

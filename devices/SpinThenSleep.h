// How the display's threads wait for work that mostly comes within a fraction of a millisecond,
// sooner than a sleeping thread would be woken: they spin for a while, then sleep. Work known to
// be due further off than that is slept for until shortly before it, and spun for from then, so
// that a thread does not spin away the time between frames that come slowly.
#pragma once

#include <emmintrin.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace spinThenSleep {

using Clock = std::chrono::steady_clock;

// How long before work is due a sleeper wakes: a timed sleep ends that late at times.
const std::chrono::microseconds wakeBeforeDue(150);
// Work due later than that is not waited for awake.
const std::chrono::milliseconds furthestDue(20);

// Spins until the condition holds or the time is up; true if it holds.
template <typename Condition>
bool spinUntil(Condition condition, Clock::duration spin)
{
    const Clock::time_point end = Clock::now() + spin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (condition())
                return true;
            _mm_pause();
        }
        if (Clock::now() >= end)
            return condition();
    }
}

// Sleeps on wake until the condition holds or the end comes (never for Clock::time_point::max()),
// true if it holds. The sleeper counts itself in asleep under the mutex, which a waker takes
// before it notifies, so a waker that sees no sleeper counted needs not notify.
template <typename Counter, typename Condition>
bool sleepOn(std::mutex& mutex, std::condition_variable& wake, Counter& asleep, Clock::time_point end,
             Condition condition)
{
    std::unique_lock<std::mutex> guard(mutex);
    ++asleep;
    bool held = true;
    if (end == Clock::time_point::max())
        wake.wait(guard, condition);
    else
        held = wake.wait_until(guard, end, condition);
    --asleep;
    return held;
}

// Returns once the condition holds. sleepUntil(end, condition) sleeps until the condition holds
// or the end comes (never for Clock::time_point::max()), true if it holds. A due time in the past
// says nothing.
template <typename Condition, typename Sleep>
void waitFor(Condition condition, Sleep sleepUntil, Clock::duration spin, Clock::time_point due)
{
    const Clock::time_point now = Clock::now();
    if (due > now + spin && due < now + furthestDue) {
        if (sleepUntil(due - wakeBeforeDue, condition) || spinUntil(condition, wakeBeforeDue + spin))
            return;
    } else if (spinUntil(condition, spin)) {
        return;
    }
    sleepUntil(Clock::time_point::max(), condition);
}

}  // namespace spinThenSleep

// Bands claimed under one mutex: a job has a handful of them, each worth tens of microseconds,
// so the claims cost nothing next to the work and every thread sees one consistent job.
#include "devices/BandPool.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// How long before a job is due the helpers wake: a sleeper's wake-up is that late at times.
const std::chrono::microseconds wakeBeforeDue(150);
// Jobs due later than that are not waited for awake.
const std::chrono::milliseconds furthestDue(20);

// Spins until the condition holds or the time is up; true if it holds.
template <typename Condition>
bool spinUntil(Condition condition, std::chrono::microseconds spin)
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

}  // namespace

BandPool::BandPool(int helperCount, std::chrono::microseconds spin) : spin(spin)
{
    for (int i = 0; i < helperCount; ++i)
        helpers.emplace_back(&BandPool::help, this);
}

BandPool::~BandPool()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        stopping.store(true);
    }
    wake.notify_all();
    for (std::thread& helper : helpers)
        helper.join();
}

void BandPool::run(int bands, const std::function<void(int)>& work)
{
    if (bands < 1)
        return;
    std::lock_guard<std::mutex> turn(oneJobAtATime);
    bool anyAsleep;
    {
        std::lock_guard<std::mutex> guard(mutex);
        job = &work;
        bandCount = bands;
        nextBand = 0;
        unfinished.store(bands, std::memory_order_relaxed);
        published.store(++generation, std::memory_order_release);
        anyAsleep = sleepers > 0;
    }
    if (anyAsleep)
        wake.notify_all();
    workThroughBands();
    // What is left are bands that helpers are working on: short waits.
    while (unfinished.load(std::memory_order_acquire) != 0)
        if (!spinUntil([this] { return unfinished.load(std::memory_order_acquire) == 0; }, spin))
            std::this_thread::yield();
}

// Claims bands of the job of the moment until none is left. A helper still on its way from an
// earlier job simply joins the job that runs when it comes.
void BandPool::workThroughBands()
{
    for (;;) {
        int band;
        const std::function<void(int)>* work;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (nextBand >= bandCount)
                return;
            band = nextBand++;
            work = job;
        }
        (*work)(band);
        unfinished.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void BandPool::help()
{
    unsigned seen = 0;
    for (;;) {
        waitForJobAfter(seen);
        if (stopping.load())
            return;
        seen = published.load(std::memory_order_acquire);
        workThroughBands();
    }
}

void BandPool::expectJobAt(Clock::time_point due) { nextJobDue.store(due.time_since_epoch().count()); }

void BandPool::waitForJobAfter(unsigned seen)
{
    auto arrived = [this, seen] { return stopping.load() || published.load(std::memory_order_acquire) != seen; };
    if (spinUntil(arrived, spin))
        return;
    const Clock::time_point due{Clock::duration(nextJobDue.load())};
    const Clock::time_point now = Clock::now();
    if (due > now && due < now + furthestDue) {
        if (sleepUntil(due - wakeBeforeDue, arrived) || spinUntil(arrived, wakeBeforeDue + spin))
            return;
    }
    sleepUntil(Clock::time_point::max(), arrived);
}

// Sleeps until the condition holds or the end comes; true if it holds. The sleeper counts itself
// under the mutex, which run holds when it looks for sleepers to wake.
template <typename Condition>
bool BandPool::sleepUntil(Clock::time_point end, Condition condition)
{
    std::unique_lock<std::mutex> guard(mutex);
    ++sleepers;
    bool held;
    if (end == Clock::time_point::max()) {
        wake.wait(guard, condition);
        held = true;
    } else {
        held = wake.wait_until(guard, end, condition);
    }
    --sleepers;
    return held;
}

int presentingHelperCount()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(0, std::min(3, cores - 1));
}

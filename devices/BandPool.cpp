// Bands claimed under one mutex: a job has a handful of them, each worth tens of microseconds,
// so the claims cost nothing next to the work and every thread sees one consistent job.
#include "devices/BandPool.h"

#include <algorithm>

#include "devices/SpinThenSleep.h"

using Clock = spinThenSleep::Clock;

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
        if (!spinThenSleep::spinUntil([this] { return unfinished.load(std::memory_order_acquire) == 0; }, spin))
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
    auto sleep = [this](Clock::time_point end, decltype(arrived) condition) { return sleepUntil(end, condition); };
    spinThenSleep::waitFor(arrived, sleep, spin, Clock::time_point(Clock::duration(nextJobDue.load())));
}

// Sleeps until the condition holds or the end comes; true if it holds. The sleeper counts itself
// under the mutex, which run holds when it looks for sleepers to wake.
template <typename Condition>
bool BandPool::sleepUntil(Clock::time_point end, Condition condition)
{
    return spinThenSleep::sleepOn(mutex, wake, sleepers, end, condition);
}

int presentingHelperCount()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(0, std::min(3, cores - 1));
}

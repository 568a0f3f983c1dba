// The band pool: every band of every job done once, by helpers that sleep between jobs or spin,
// with jobs from one thread and from two at once; the helpers do take bands; and a job started
// for the helpers is done once, whoever finishes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "devices/BandPool.h"

namespace {

const int mostBands = 40;

// Runs jobs of 1 to mostBands bands; false at the first job with a band not done exactly once.
bool everyBandDoneOnce(BandPool& pool, int jobs)
{
    std::vector<std::atomic<int>> done(mostBands);
    for (int job = 0; job < jobs; ++job) {
        const int bands = 1 + job % mostBands;
        for (std::atomic<int>& count : done)
            count.store(0);
        pool.run(bands, [&done](int band) { done[std::size_t(band)].fetch_add(1); });
        for (int band = 0; band < mostBands; ++band) {
            const int times = done[std::size_t(band)].load();
            if (times != (band < bands ? 1 : 0)) {
                ADD_FAILURE() << "job " << job << " of " << bands << " bands: band " << band << " done " << times
                              << " times when run returned";
                return false;
            }
        }
    }
    return true;
}

TEST(BandPool, DoesEveryBandOfEveryJobOnce)
{
    struct Case {
        int helpers;
        int spinMicroseconds;
        int callers;
    } cases[] = {
        {0, 0, 1},     // the caller alone
        {3, 0, 1},     // helpers woken for every job
        {3, 2000, 1},  // helpers spinning from one job to the next
        {3, 20, 2},    // two callers taking turns
    };
    for (const Case& c : cases) {
        BandPool pool(c.helpers, std::chrono::microseconds(c.spinMicroseconds));
        std::vector<std::thread> callers;
        std::atomic<int> failed{0};
        for (int i = 0; i < c.callers; ++i)
            callers.emplace_back([&] { failed += everyBandDoneOnce(pool, 2000) ? 0 : 1; });
        for (std::thread& caller : callers)
            caller.join();
        EXPECT_EQ(0, failed.load()) << c.helpers << " helpers spinning " << c.spinMicroseconds << " us, "
                                    << c.callers << " callers";
    }
}

TEST(BandPool, HelpersTakeBands)
{
    BandPool pool(3, std::chrono::microseconds(0));
    std::mutex mutex;
    std::set<std::thread::id> workers;
    // Bands long enough for sleeping helpers to wake and take some.
    pool.run(16, [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> guard(mutex);
        workers.insert(std::this_thread::get_id());
    });
    EXPECT_GT(workers.size(), 1u);
}

TEST(BandPool, StartedJobIsDoneOnceWhenFinishedByAnyThread)
{
    // Without helpers nothing is done before a finish: the thread that starts a job goes on.
    BandPool alone(0, std::chrono::microseconds(0));
    std::vector<std::atomic<int>> done(mostBands);
    auto count = [&done](int band) { done[std::size_t(band)].fetch_add(1); };
    const unsigned job = alone.start(mostBands, count);
    EXPECT_EQ(0, done[0].load());
    std::thread other([&] { alone.finish(job); });
    alone.finish(job);
    other.join();
    for (int band = 0; band < mostBands; ++band)
        EXPECT_EQ(1, done[std::size_t(band)].load()) << band;

    // A job started while one is unfinished finishes that one first; finishing it later returns.
    BandPool helped(3, std::chrono::microseconds(50));
    for (int round = 0; round < 500; ++round) {
        std::vector<std::atomic<int>> first(mostBands), second(mostBands);
        const unsigned earlier = helped.start(mostBands, [&first](int band) { first[std::size_t(band)].fetch_add(1); });
        const unsigned later = helped.start(mostBands, [&second](int band) { second[std::size_t(band)].fetch_add(1); });
        for (int band = 0; band < mostBands; ++band)
            ASSERT_EQ(1, first[std::size_t(band)].load()) << "round " << round << " band " << band;
        helped.finish(earlier);
        helped.finish(later);
        for (int band = 0; band < mostBands; ++band)
            ASSERT_EQ(1, second[std::size_t(band)].load()) << "round " << round << " band " << band;
    }
}

}  // namespace

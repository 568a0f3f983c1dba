// The band pool: every band of every job done once, by helpers that sleep between jobs or spin,
// with jobs from one thread and from two at once; and the helpers do take bands.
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

}  // namespace

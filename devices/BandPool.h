// A few helper threads that share out a job of numbered bands with the thread that asks for it.
// The asking thread works through the bands too and never waits for a helper to wake: a helper
// that comes late finds the bands taken, so a job takes at worst as long as on one thread.
// Between jobs a helper spins for a while, since jobs come close together, then sleeps; told
// when the next job is due, it sleeps until shortly before and spins from then.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BandPool {
public:
    // helperCount >= 0 threads besides the asking one; each spins that long for the next job.
    BandPool(int helperCount, std::chrono::microseconds spin);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int threadCount() const { return static_cast<int>(helpers.size()) + 1; }

    // Calls work(band) once for every band in [0, bands), on this thread and on whichever helpers
    // join, and returns once every call has returned. Jobs from several threads take turns.
    void run(int bands, const std::function<void(int)>& work);
    // The next job is expected about then: the helpers are awake for it.
    void expectJobAt(std::chrono::steady_clock::time_point due);

private:
    void help();
    void waitForJobAfter(unsigned seen);
    template <typename Condition>
    bool sleepUntil(std::chrono::steady_clock::time_point end, Condition condition);
    void workThroughBands();

    const std::chrono::microseconds spin;
    std::vector<std::thread> helpers;
    std::mutex oneJobAtATime;

    // The job: its bands are claimed one by one under the mutex.
    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void(int)>* job = nullptr;
    int bandCount = 0;
    int nextBand = 0;
    unsigned generation = 0;
    int sleepers = 0;
    // The generation, for spinning helpers to watch without the mutex.
    std::atomic<unsigned> published{0};
    std::atomic<int> unfinished{0};
    std::atomic<bool> stopping{false};
    // When the next job is due, in the steady clock's ticks; zero when nobody said.
    std::atomic<long long> nextJobDue{0};
};

// The helpers the display's frame scaling shares its work with: three, or fewer on a machine of
// fewer cores.
int presentingHelperCount();

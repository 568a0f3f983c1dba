// A few helper threads that share out a job of numbered bands with the thread that asks for it.
// The asking thread works through the bands too and never waits for a helper to wake: a helper
// that comes late finds the bands taken, so a job takes at worst as long as on one thread.
// A job may also be started for the helpers alone and finished later, by whichever threads need
// its result, while the thread that started it does something else.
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
    void run(int bands, std::function<void(int)> work);
    // Hands the job to the helpers and returns at once with its number; the job started before
    // is finished first. Nothing the work reads or writes may be touched until finish(job).
    unsigned start(int bands, std::function<void(int)> work);
    // Works through what is left of the job, then returns once all of its calls have returned;
    // at once for a job finished already. Any number of threads may finish a job at a time.
    void finish(unsigned job);
    // The next job is expected about then: the helpers are awake for it.
    void expectJobAt(std::chrono::steady_clock::time_point due);

private:
    void help();
    void waitForJobAfter(unsigned seen);
    template <typename Condition>
    bool sleepUntil(std::chrono::steady_clock::time_point end, Condition condition);
    // Works on bands of the job while it is the one of the moment; any job with job == 0.
    void workThroughBands(unsigned onlyJob);
    bool finished(unsigned job) const;

    const std::chrono::microseconds spin;
    std::vector<std::thread> helpers;
    std::mutex oneStartAtATime;

    // The job: its bands are claimed one by one under the mutex.
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void(int)> job;
    int bandCount = 0;
    int nextBand = 0;
    unsigned generation = 0;
    int sleepers = 0;
    // The generation, for spinning helpers to watch without the mutex.
    std::atomic<unsigned> published{0};
    std::atomic<int> unfinished{0};
    // The number of the last job all of whose calls have returned.
    std::atomic<unsigned> completed{0};
    std::atomic<bool> stopping{false};
    // When the next job is due, in the steady clock's ticks; zero when nobody said.
    std::atomic<long long> nextJobDue{0};
};

// The helpers the display's frame copies share their work with: three, or fewer on a machine of
// fewer cores.
int presentingHelperCount();

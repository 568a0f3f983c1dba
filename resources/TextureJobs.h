// Textures built on worker threads while a level's loader goes on choosing its images. The
// work that logs or looks files up stays on the loading thread, in call order: the caller reads
// the picture files there, so every line File and the readers write comes where a one-thread
// load writes it. A job only builds a texture from what it was handed (JPEG bytes to decode, the
// enlargement to powers of two, the mip chain) into a texture of its own; the texture the caller
// got takes the result over on the loading thread when it is finished. The textures are thus
// pixel for pixel those of a one-thread load, and the log holds the same lines in the same order.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class Texture;

class TextureJobs {
public:
    // Up to 8 threads, one per core.
    static int defaultThreads();

    // threads <= 1: every texture is built at once on the calling thread. While the object lives
    // it is the current one; it is made, used and destroyed on the loading thread.
    explicit TextureJobs(int threads);
    // Waits for the jobs that are running and drops the results of all that are not finished:
    // after a failure the textures handed out may be gone already.
    ~TextureJobs();
    TextureJobs(const TextureJobs&) = delete;
    TextureJobs& operator=(const TextureJobs&) = delete;

    // The innermost living TextureJobs of the loading thread, or null.
    static TextureJobs* current();

    // A texture that holds what make returns once finish or finishAll has seen its job end (at
    // once with one thread); it must live until then. make runs on a worker: it may touch
    // nothing that another thread uses, and must not log.
    std::unique_ptr<Texture> build(std::function<std::unique_ptr<Texture>()> make);

    // Waits until the texture build handed out holds its result; rethrows what its job threw.
    // Nothing happens for any other texture.
    void finish(const Texture& texture);
    // finish for every texture handed out, in order, the loading thread building those no
    // worker has taken yet; the first failure in that order is rethrown.
    void finishAll();

private:
    struct Job {
        std::function<std::unique_ptr<Texture>()> make;
        Texture* handedOut;  // null once the result is installed
        std::unique_ptr<Texture> built;
        std::exception_ptr failure;
        bool taken = false;
        bool done = false;
    };

    void work();
    // Takes the next job no thread has taken and runs it; false when there is none.
    bool runNext(std::unique_lock<std::mutex>& lock);
    void run(Job& job, std::unique_lock<std::mutex>& lock);
    void install(Job& job);

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::vector<std::unique_ptr<Job>> jobs_;  // in the order handed out
    std::size_t nextJob_ = 0;                 // the first job not taken
    std::unordered_map<const Texture*, Job*> pending_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    TextureJobs* outer_;
};

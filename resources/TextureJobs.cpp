// The worker threads of a level load's textures and the hand-over of their results.
#include "resources/TextureJobs.h"

#include <algorithm>

#include "resources/Texture.h"

namespace {

// Set and read on the loading thread only.
TextureJobs* innermost = nullptr;

}  // namespace

int TextureJobs::defaultThreads()
{
    // The library may return 0 when it cannot tell the number of cores.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u));
}

TextureJobs::TextureJobs(int threads) : outer_(innermost)
{
    innermost = this;
    // With one thread or fewer no worker starts, and build then makes each texture on the spot.
    for (int i = 0; threads > 1 && i < threads; ++i)
        workers_.emplace_back([this] { work(); });
}

TextureJobs::~TextureJobs()
{
    {
        // Setting the flag under the mutex keeps a worker from missing the wake-up between its
        // test and its sleep. Jobs not yet taken are dropped; one being built is completed before
        // the join.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    innermost = outer_;
}

TextureJobs* TextureJobs::current() { return innermost; }

std::unique_ptr<Texture> TextureJobs::build(std::function<std::unique_ptr<Texture>()> make)
{
    if (workers_.empty())
        return make();
    // The caller gets a placeholder whose address identifies the job in pending_, so the object
    // must stay alive until its result is installed.
    auto handedOut = std::make_unique<Texture>();
    auto job = std::make_unique<Job>();
    job->make = std::move(make);
    job->handedOut = handedOut.get();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_[handedOut.get()] = job.get();
        jobs_.push_back(std::move(job));
    }
    queued_.notify_one();
    return handedOut;
}

void TextureJobs::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || nextJob_ < jobs_.size(); });
        if (stopping_)
            return;
        runNext(lock);
    }
}

bool TextureJobs::runNext(std::unique_lock<std::mutex>& lock)
{
    if (nextJob_ >= jobs_.size())
        return false;
    // The index advances under the lock, so no two threads take the same job. The reference
    // survives growth of jobs_ because the vector holds pointers.
    run(*jobs_[nextJob_++], lock);
    return true;
}

// Entered and left with the lock held, but make runs without it so that other threads can go on.
// An exception is kept for install, since one escaping a worker would end the process.
void TextureJobs::run(Job& job, std::unique_lock<std::mutex>& lock)
{
    job.taken = true;
    lock.unlock();
    std::unique_ptr<Texture> built;
    std::exception_ptr failure;
    try {
        built = job.make();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    job.built = std::move(built);
    job.failure = failure;
    job.done = true;
    finished_.notify_all();
}

void TextureJobs::install(Job& job)
{
    Texture* texture = job.handedOut;
    // The job is struck off before a failure is rethrown, so it cannot be installed twice.
    pending_.erase(texture);
    job.handedOut = nullptr;
    if (job.failure)
        std::rethrow_exception(job.failure);
    texture->takeOver(*job.built);
    job.built.reset();
}

void TextureJobs::finish(const Texture& texture)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto found = pending_.find(&texture);
    // Either built without workers or already installed, so there is nothing to wait for.
    if (found == pending_.end())
        return;
    Job& job = *found->second;
    if (!job.taken) {
        // Its turn has not come: it is built here, the jobs before it left to the workers.
        auto position = std::find_if(jobs_.begin() + static_cast<long>(nextJob_), jobs_.end(),
                                     [&job](const std::unique_ptr<Job>& queued) { return queued.get() == &job; });
        // Moves the job to the front and keeps the others in order: with nextJob_ 2 and the job at
        // 5, jobs 2, 3, 4, 5 become 5, 2, 3, 4.
        std::rotate(jobs_.begin() + static_cast<long>(nextJob_), position, position + 1);
        runNext(lock);
    }
    finished_.wait(lock, [&job] { return job.done; });
    install(job);
}

void TextureJobs::finishAll()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The calling thread helps to empty the queue before it waits for jobs the workers still hold.
    while (runNext(lock)) {
    }
    for (const std::unique_ptr<Job>& job : jobs_) {
        if (job->handedOut == nullptr)
            continue;
        finished_.wait(lock, [&job] { return job->done; });
        install(*job);
    }
    // Cleared only when every job is done, as a worker uses its job until then.
    jobs_.clear();
    nextJob_ = 0;
}

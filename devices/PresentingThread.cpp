// The presenting thread's hand-over: one frame at a time, its outcome kept until it is asked for.
#include "devices/PresentingThread.h"

#include <SDL.h>

#include <utility>

PresentingThread::PresentingThread(std::function<int()> show) : show(std::move(show)) {}

PresentingThread::~PresentingThread() { stop(); }

void PresentingThread::handOver()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        frameHandedOver = true;
        stopping = false;
    }
    if (!thread.joinable())
        thread = std::thread(&PresentingThread::showHandedOverFrames, this);
    changed.notify_all();
}

void PresentingThread::showHandedOverFrames()
{
    std::unique_lock<std::mutex> guard(mutex);
    for (;;) {
        changed.wait(guard, [this] { return frameHandedOver || stopping; });
        if (!frameHandedOver)
            return;
        guard.unlock();
        const int result = show();
        std::string error = result < 0 ? SDL_GetError() : "";
        guard.lock();
        last.result = result;
        last.error = std::move(error);
        outcomeToReport = true;
        frameHandedOver = false;
        changed.notify_all();
    }
}

void PresentingThread::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard(mutex);
    changed.wait(guard, [this] { return !frameHandedOver; });
}

bool PresentingThread::finish(Outcome& outcome)
{
    std::unique_lock<std::mutex> guard(mutex);
    changed.wait(guard, [this] { return !frameHandedOver; });
    if (!outcomeToReport)
        return false;
    outcomeToReport = false;
    outcome = last;
    return true;
}

void PresentingThread::stop()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(mutex);
        stopping = true;
    }
    changed.notify_all();
    // The process may end from inside the thread (the window system gone): it cannot wait for itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

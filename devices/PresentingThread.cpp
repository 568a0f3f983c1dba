// The presenting thread's hand-over: one frame at a time, its outcome kept until it is asked for.
#include "devices/PresentingThread.h"

#include <SDL.h>

#include <utility>

#include "devices/SpinThenSleep.h"

namespace {

using Clock = spinThenSleep::Clock;

// Told when the next frame is due, the presenting thread sleeps until shortly before and spins
// from then; otherwise it waits this long before it sleeps. Short: a spinning thread takes a core
// from the drawing threads (five of them spinning cost eight drawing threads 8% of their frames).
const std::chrono::microseconds presenterSpin(50);
// The caller waits only when the presenting thread is behind, with nothing else to do.
const std::chrono::microseconds callerSpin(2000);

}  // namespace

PresentingThread::PresentingThread(std::function<void()> take, std::function<int()> show)
    : take(std::move(take)), show(std::move(show))
{
}

PresentingThread::~PresentingThread() { stop(); }

// A sleeper counts itself asleep before it looks at the condition, and the waker changes the
// condition before it looks for sleepers, so one of the two always sees the other; the mutex
// closes the gap between a sleeper's last look and its sleep.
template <typename Condition>
void PresentingThread::waitFor(std::atomic<int>& asleep, std::condition_variable& wake, std::chrono::microseconds spin,
                               Clock::time_point due, Condition condition)
{
    auto sleepUntil = [&](Clock::time_point end, Condition holds) {
        return spinThenSleep::sleepOn(mutex, wake, asleep, end, holds);
    };
    spinThenSleep::waitFor(condition, sleepUntil, spin, due);
}

void PresentingThread::wakeIfAsleep(std::atomic<int>& asleep, std::condition_variable& wake)
{
    if (asleep.load() == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(mutex);
    }
    wake.notify_all();
}

void PresentingThread::handOver()
{
    if (!thread.joinable()) {
        stopping.store(false);
        thread = std::thread(&PresentingThread::showHandedOverFrames, this);
    }
    handedOver.fetch_add(1);
    wakeIfAsleep(presenterAsleep, work);
}

void PresentingThread::expectNextFrameAt(Clock::time_point due) { frameDue.store(due.time_since_epoch().count()); }

Clock::time_point PresentingThread::nextFrameDue() const { return Clock::time_point(Clock::duration(frameDue.load())); }

void PresentingThread::showHandedOverFrames()
{
    unsigned done = shown.load();
    for (;;) {
        waitFor(presenterAsleep, work, presenterSpin, nextFrameDue(),
                [&] { return stopping.load() || handedOver.load() != done; });
        // The newest frame: those handed over before it and not taken are left out.
        const unsigned newest = handedOver.load();
        if (newest == done)
            return;
        take();
        taken.store(newest);
        wakeIfAsleep(callerAsleep, settled);
        record(show());
        shown.store(done = newest);
        wakeIfAsleep(callerAsleep, settled);
    }
}

void PresentingThread::record(int result)
{
    std::string error = result < 0 ? SDL_GetError() : "";
    std::lock_guard<std::mutex> guard(mutex);
    if (outcomeToReport && last.result < 0)
        return;
    last.result = result;
    last.error = std::move(error);
    outcomeToReport = true;
}

bool PresentingThread::report(Outcome& outcome)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!outcomeToReport)
        return false;
    outcomeToReport = false;
    outcome = last;
    return true;
}

void PresentingThread::waitUntilTaken()
{
    waitFor(callerAsleep, settled, callerSpin, Clock::time_point(),
            [this] { return taken.load() == handedOver.load(); });
}

void PresentingThread::waitUntilIdle()
{
    waitFor(callerAsleep, settled, callerSpin, Clock::time_point(),
            [this] { return shown.load() == handedOver.load(); });
}

bool PresentingThread::finish(Outcome& outcome)
{
    waitUntilIdle();
    return report(outcome);
}

bool PresentingThread::outcomeSoFar(Outcome& outcome) { return report(outcome); }

void PresentingThread::stop()
{
    if (!thread.joinable())
        return;
    stopping.store(true);
    wakeIfAsleep(presenterAsleep, work);
    // The process may end from inside the thread (the window system gone): it cannot wait for itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

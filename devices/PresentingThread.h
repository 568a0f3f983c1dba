// A thread that shows the frames handed to it while the thread that drew them draws the next.
// Showing one is two pieces of work given at construction: taking the frame (copying it out of
// the memory it was handed over in, which is then free for the next frame), then showing it (an
// SDL call whose result it returns). SDL keeps its error text per thread, so a failure's text
// comes back along with its result.
//
// Both sides spin a while before they sleep: the next frame, or the end of the one being taken,
// is mostly a fraction of a millisecond away, and a sleeping thread's wake-up can take longer.
// Told when the next frame is due, the presenting thread sleeps until shortly before.
//
// Frames may come faster than the window system takes them: a frame handed over while the one
// before is still waiting to be taken replaces it, so that the newest frame is always the one
// taken next and the thread that draws never waits for the window system.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class PresentingThread {
public:
    struct Outcome {
        int result;
        std::string error;
    };

    PresentingThread(std::function<void()> take, std::function<int()> show);
    ~PresentingThread();
    PresentingThread(const PresentingThread&) = delete;
    PresentingThread& operator=(const PresentingThread&) = delete;

    // Starts showing a frame, in place of one handed over before and not yet taken. The thread
    // itself is started by the first frame.
    void handOver();
    // The frame after the one handed over last is expected about then.
    void expectNextFrameAt(std::chrono::steady_clock::time_point due);
    std::chrono::steady_clock::time_point nextFrameDue() const;
    // Waits until the frame handed over last is taken: its memory may be written again.
    void waitUntilTaken();
    // Waits until the frame handed over last is shown. True, with its outcome, the first time
    // it is asked after a frame was shown; false when there was none to report. A failure is
    // kept until it is reported, whatever frames are shown after it.
    bool finish(Outcome& outcome);
    // The same without waiting: the outcome of a frame shown since the last report, if any.
    bool outcomeSoFar(Outcome& outcome);
    // Waits until the frame handed over last is shown, its outcome left to report.
    void waitUntilIdle();
    // Finishes the frames handed over and ends the thread.
    void stop();

private:
    void showHandedOverFrames();
    template <typename Condition>
    void waitFor(std::atomic<int>& asleep, std::condition_variable& wake, std::chrono::microseconds spin,
                 std::chrono::steady_clock::time_point due, Condition condition);
    void wakeIfAsleep(std::atomic<int>& asleep, std::condition_variable& wake);
    void record(int result);
    bool report(Outcome& outcome);

    std::function<void()> take;
    std::function<int()> show;
    std::thread thread;
    // Frames handed over, taken and shown since the start: the first written by the caller, the
    // others by the presenting thread.
    std::atomic<unsigned> handedOver{0};
    std::atomic<unsigned> taken{0};
    std::atomic<unsigned> shown{0};
    std::atomic<bool> stopping{false};
    // In the steady clock's ticks.
    std::atomic<long long> frameDue{0};

    std::mutex mutex;
    std::condition_variable work, settled;
    std::atomic<int> presenterAsleep{0};
    std::atomic<int> callerAsleep{0};
    bool outcomeToReport = false;
    Outcome last = {0, std::string()};
};

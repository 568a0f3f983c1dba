// A thread that shows the frames handed to it while the thread that drew them draws the next.
// Showing one is the work given at construction; it returns an SDL result, and SDL keeps its
// error text per thread, so a failure's text comes back along with its result.
#pragma once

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

    explicit PresentingThread(std::function<int()> show);
    ~PresentingThread();
    PresentingThread(const PresentingThread&) = delete;
    PresentingThread& operator=(const PresentingThread&) = delete;

    // Starts showing a frame; the one before must have been finished. The thread itself is
    // started by the first frame.
    void handOver();
    // Waits until the frame handed over last is shown. True, with its outcome, the first time
    // it is asked after a frame was shown; false when there was none to report.
    bool finish(Outcome& outcome);
    // Waits until the frame handed over last is shown, its outcome left to report.
    void waitUntilIdle();
    // Finishes the frame being shown and ends the thread.
    void stop();

private:
    void showHandedOverFrames();

    std::function<int()> show;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool frameHandedOver = false;
    bool stopping = false;
    bool outcomeToReport = false;
    Outcome last = {0, std::string()};
};

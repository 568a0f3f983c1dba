// The presenting thread: every frame taken and then shown in turn, the next frame handed over while
// the last is still being shown, and failures reported once and not hidden by later frames.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "devices/PresentingThread.h"

namespace {

TEST(PresentingThread, TakesAndShowsEveryFrameInTurn)
{
    std::string steps;
    PresentingThread presenter([&] { steps += 't'; },
                               [&] {
                                   steps += 's';
                                   return 0;
                               });
    for (int frame = 0; frame < 200; ++frame) {
        presenter.waitUntilTaken();
        presenter.handOver();
    }
    presenter.waitUntilIdle();
    std::string expected;
    for (int frame = 0; frame < 200; ++frame)
        expected += "ts";
    EXPECT_EQ(expected, steps);
}

TEST(PresentingThread, TheFrameIsFreeOnceTakenWhileItIsStillShown)
{
    std::atomic<bool> taken{false}, release{false}, releasedInTime{false};
    PresentingThread presenter([&] { taken.store(true); },
                               [&] {
                                   // Were the caller to wait for the show, it would end only here.
                                   const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                   while (!release.load() && std::chrono::steady_clock::now() < end)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   releasedInTime.store(release.load());
                                   return 0;
                               });
    presenter.handOver();
    presenter.waitUntilTaken();
    EXPECT_TRUE(taken.load());
    release.store(true);
    PresentingThread::Outcome outcome;
    EXPECT_TRUE(presenter.finish(outcome));
    EXPECT_TRUE(releasedInTime.load());
}

// Frames handed over while the window system still takes an earlier one do not queue: the
// newest replaces those not taken, and the caller never waits for a show.
TEST(PresentingThread, AFrameNotYetTakenIsReplacedByTheNext)
{
    std::atomic<int> handed{0}, release{0};
    std::string steps;
    PresentingThread presenter([&] { steps += std::to_string(handed.load()); },
                               [&] {
                                   const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                   while (release.load() == 0 && std::chrono::steady_clock::now() < end)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   return 0;
                               });
    handed.store(1);
    presenter.handOver();
    presenter.waitUntilTaken();
    // The first frame is being shown; four more come before it is done.
    for (int frame = 2; frame <= 5; ++frame) {
        handed.store(frame);
        presenter.handOver();
    }
    release.store(1);
    presenter.waitUntilIdle();
    EXPECT_EQ("15", steps);
}

TEST(PresentingThread, AFailureIsReportedOnceAndNotHiddenByLaterFrames)
{
    int frame = 0;
    PresentingThread presenter([] {},
                               [&] {
                                   if (++frame != 1)
                                       return 0;
                                   SDL_SetError("window gone");
                                   return -1;
                               });
    PresentingThread::Outcome outcome = {1, ""};
    EXPECT_FALSE(presenter.outcomeSoFar(outcome));
    for (int shown = 0; shown < 2; ++shown) {
        presenter.handOver();
        presenter.waitUntilIdle();
    }
    ASSERT_TRUE(presenter.finish(outcome));
    EXPECT_EQ(-1, outcome.result);
    EXPECT_EQ("window gone", outcome.error);
    EXPECT_FALSE(presenter.finish(outcome));

    presenter.handOver();
    presenter.waitUntilIdle();
    ASSERT_TRUE(presenter.outcomeSoFar(outcome));
    EXPECT_EQ(0, outcome.result);
    EXPECT_EQ("", outcome.error);
    EXPECT_FALSE(presenter.outcomeSoFar(outcome));
}

}  // namespace

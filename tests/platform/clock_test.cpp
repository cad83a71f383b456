// Virtual time: sleeps and time-outs cost no real time and advance only when all threads wait.
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/kernel/event.h"
#include "platform/kernel/system_thread.h"

namespace tvb {
namespace {

TEST(ClockTest, TenVirtualSecondsCostNoRealTime) {
  const auto real_start = std::chrono::steady_clock::now();
  const std::int64_t start = Clock::Now();
  Clock::Delay(Timeout::RelativeMs(10'000));
  EXPECT_EQ(Clock::Now() - start, 10 * kTicksPerSecond);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(2));
}

TEST(ClockTest, AbsoluteDelayWaitsUntilThatTime) {
  Clock::Delay(Timeout{Clock::Now() + 25 * kTicksPerMs});
  EXPECT_EQ(Clock::Now(), 25 * kTicksPerMs);
  Clock::Delay(Timeout{0});  // in the past: returns at once
  EXPECT_EQ(Clock::Now(), 25 * kTicksPerMs);
}

TEST(ClockTest, ObserversSeeEverySleep) {
  std::vector<std::int64_t> seen;
  const int id = Clock::AddSleepObserver([&](std::int64_t duration) { seen.push_back(duration); });
  Clock::Delay(Timeout::RelativeMs(5));
  Clock::Delay(Timeout::RelativeMs(100));
  Clock::RemoveSleepObserver(id);
  Clock::Delay(Timeout::RelativeMs(1));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{5 * kTicksPerMs, 100 * kTicksPerMs}));
}

TEST(ClockTest, TimeWaitsForARunningThread) {
  // The worker sleeps 30 ms in steps; the main thread's 100 ms sleep must not end before the
  // worker's steps, and the worker sees time move only by its own sleeps.
  std::vector<std::int64_t> stamps;
  SystemThread worker([&] {
    for (int i = 0; i < 3; ++i) {
      Clock::Delay(Timeout::RelativeMs(10));
      stamps.push_back(Clock::Now());
    }
  });
  Clock::Delay(Timeout::RelativeMs(100));
  EXPECT_EQ(worker.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_EQ(stamps,
            (std::vector<std::int64_t>{10 * kTicksPerMs, 20 * kTicksPerMs, 30 * kTicksPerMs}));
  EXPECT_EQ(Clock::Now(), 100 * kTicksPerMs);
}

TEST(ClockTest, StallAdvancesVirtualTimeWithoutObservers) {
  int sleeps = 0;
  const int id = Clock::AddSleepObserver([&](std::int64_t) { ++sleeps; });
  Clock::StallMicroseconds(250);
  Clock::RemoveSleepObserver(id);
  EXPECT_EQ(Clock::Now(), 2500);
  EXPECT_EQ(sleeps, 0);
}

TEST(ClockTest, CreatorOfAThreadTakesPartBeforeItsFirstWait) {
  // A plain thread that has never waited starts a system thread that sleeps. While the creator
  // goes on running, time must not move, although every other thread taking part waits.
  Event done(Event::Type::kNotification);
  std::atomic<bool> sleeping{false};
  std::int64_t seen_by_creator = -1;
  std::thread creator([&] {
    SystemThread sleeper([&] {
      sleeping = true;
      Clock::Delay(Timeout::RelativeMs(100));
    });
    while (!sleeping) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    seen_by_creator = Clock::Now();
    sleeper.WaitForEnd();
    done.Set();
  });
  EXPECT_EQ(done.Wait(), STATUS_SUCCESS);
  creator.join();
  EXPECT_EQ(seen_by_creator, 0);
  EXPECT_EQ(Clock::Now(), 100 * kTicksPerMs);
}

}  // namespace
}  // namespace tvb

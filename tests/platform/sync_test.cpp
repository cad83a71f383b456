// Events, mutexes and system threads as the driver relies on them.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/diagnostics.h"
#include "platform/kernel/event.h"
#include "platform/kernel/irql.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/spin_lock.h"
#include "platform/kernel/system_thread.h"

namespace tvb {
namespace {

// A notification event stays set across any number of satisfied waits until Clear. A
// synchronization event is cleared by the one wait it satisfies, so the second zero-timeout poll
// times out.
TEST(EventTest, NotificationStaysSetSynchronizationClearsItself) {
  Event notification(Event::Type::kNotification);
  Event synchronization(Event::Type::kSynchronization);
  notification.Set();
  synchronization.Set();
  EXPECT_EQ(notification.Wait(Timeout{0}), STATUS_SUCCESS);
  EXPECT_EQ(notification.Wait(Timeout{0}), STATUS_SUCCESS);
  EXPECT_EQ(synchronization.Wait(Timeout{0}), STATUS_SUCCESS);
  EXPECT_EQ(synchronization.Wait(Timeout{0}), STATUS_TIMEOUT);
  notification.Clear();
  EXPECT_FALSE(notification.IsSet());
}

// The wait returns at exactly its timeout on the virtual clock: 5000 ms advances Now by 5 *
// kTicksPerSecond.
TEST(EventTest, TimedWaitExpiresInVirtualTime) {
  Event event(Event::Type::kNotification);
  const std::int64_t start = Clock::Now();
  EXPECT_EQ(event.Wait(Timeout::RelativeMs(5000)), STATUS_TIMEOUT);
  EXPECT_EQ(Clock::Now() - start, 5 * kTicksPerSecond);
}

TEST(EventTest, SetFromAnotherThreadEndsTheWaitAtThatTime) {
  Event event(Event::Type::kSynchronization);
  SystemThread setter([&] {
    Clock::Delay(Timeout::RelativeMs(300));
    event.Set();
  });
  EXPECT_EQ(event.Wait(Timeout::RelativeMs(10'000)), STATUS_SUCCESS);
  // The waiter wakes at the setter's virtual time, 300 ms, rather than at its 10 s limit. The
  // expected value also shows the clock reads zero when this test starts, and the wait consumes
  // the set.
  EXPECT_EQ(Clock::Now(), 300 * kTicksPerMs);
  EXPECT_FALSE(event.IsSet());
}

// One Set of a synchronization event releases one of the two waiters. The other times out after
// its 1000 ms, so released ends at 1.
TEST(EventTest, SynchronizationEventReleasesOneWaiterPerSet) {
  Event event(Event::Type::kSynchronization);
  std::atomic<int> released{0};
  auto waiter = [&] {
    if (event.Wait(Timeout::RelativeMs(1000)) == STATUS_SUCCESS) ++released;
  };
  SystemThread first(waiter);
  SystemThread second(waiter);
  event.Set();
  first.WaitForEnd();
  second.WaitForEnd();
  EXPECT_EQ(released.load(), 1);
}

TEST(MutexTest, RecursiveMutexMayBeTakenAgainByItsOwner) {
  RecursiveMutex mutex(LockClass::kTransportLock);
  mutex.lock();
  mutex.lock();
  EXPECT_TRUE(mutex.HeldByCaller());
  mutex.unlock();
  EXPECT_TRUE(mutex.HeldByCaller());
  mutex.unlock();
  EXPECT_FALSE(mutex.HeldByCaller());
  // Reentry of a recursive mutex by its owner records no diagnostics.
  EXPECT_TRUE(Diagnostics::Take().empty());
}

// For a plain Mutex, the owner's second lock returns and one violation is recorded. Its text names
// the lock by its class, here ControlChannelMutex.
TEST(MutexTest, PlainMutexTakenTwiceByItsOwnerIsReported) {
  Mutex mutex(LockClass::kControlChannel);
  mutex.lock();
  mutex.lock();
  mutex.unlock();
  mutex.unlock();
  const auto violations = Diagnostics::Take();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_NE(violations[0].text.find("ControlChannelMutex"), std::string::npos);
}

TEST(MutexTest, HolderSleepingDoesNotStallOthers) {
  // A thread that sleeps while holding a mutex lets virtual time run on even though another
  // thread is blocked on the mutex.
  Mutex mutex(LockClass::kI2cLock);
  std::int64_t entered_at = -1;
  mutex.lock();
  SystemThread contender([&] {
    std::lock_guard guard(mutex);
    entered_at = Clock::Now();
  });
  Clock::Delay(Timeout::RelativeMs(50));
  mutex.unlock();
  contender.WaitForEnd();
  // The contender enters exactly when the holder unlocks after its 50 ms delay.
  EXPECT_EQ(entered_at, 50 * kTicksPerMs);
}

// The thread delays 20 ms, so the 10 ms bounded wait times out, and the unbounded wait that
// follows returns once the thread ends. RequestedPriority reports the value the thread asked for
// from inside itself.
TEST(SystemThreadTest, WaitForEndAndPriorityRequest) {
  SystemThread thread([] {
    SystemThread::SetCurrentPriority(16);
    Clock::Delay(Timeout::RelativeMs(20));
  });
  EXPECT_EQ(thread.WaitForEnd(Timeout::RelativeMs(10)), STATUS_TIMEOUT);
  EXPECT_EQ(thread.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_TRUE(thread.Ended());
  EXPECT_EQ(thread.RequestedPriority(), 16);
}

TEST(IrqlTest, BlockingWaitAbovePassiveLevelIsReported) {
  if (!kChecksEnabled) GTEST_SKIP() << "the interrupt-level check is compiled out (TVB_CHECKS off)";
  // The event is created set, so neither wait blocks. The untimed wait is still reported, so the
  // check goes by the kind of wait, not by whether it would block.
  Event event(Event::Type::kNotification, true);
  {
    IrqlScope raised(Irql::kDispatch);
    EXPECT_EQ(CurrentIrql(), Irql::kDispatch);
    EXPECT_EQ(event.Wait(Timeout{0}), STATUS_SUCCESS);  // a poll is allowed at any level
    EXPECT_TRUE(Diagnostics::Take().empty());
    EXPECT_EQ(event.Wait(), STATUS_SUCCESS);
  }
  // Leaving the scope restores passive level, and one violation remains, from the untimed wait.
  EXPECT_EQ(CurrentIrql(), Irql::kPassive);
  const auto violations = Diagnostics::Take();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].kind, ViolationKind::kBlockingAbovePassive);
}

// Holding the spin lock raises the level to dispatch, and releasing it returns the level to
// passive.
TEST(IrqlTest, SpinLockRaisesToDispatchWhileHeld) {
  SpinLock lock;
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(CurrentIrql(), Irql::kDispatch);
  }
  EXPECT_EQ(CurrentIrql(), Irql::kPassive);
}

}  // namespace
}  // namespace tvb

// IRPs: completion at dispatch level, cancellation, reuse and the cancel/complete race.
#include "platform/usbstack/irp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/irql.h"

namespace tvb::usbstack {
namespace {

// Complete drops the level back to passive before it returns; the routine runs at dispatch and
// reads the final status already stored in io_status.
TEST(IrpTest, CompleteRunsTheRoutineAtDispatchLevelWithTheFinalStatus) {
  Irp irp(2);
  Irql seen_level = Irql::kPassive;
  NTSTATUS seen_status = STATUS_SUCCESS;
  irp.SetCompletionRoutine([&](Irp& completed) {
    seen_level = CurrentIrql();
    seen_status = completed.io_status().status;
    return STATUS_MORE_PROCESSING_REQUIRED;
  });
  irp.Complete(STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(seen_level, Irql::kDispatch);
  EXPECT_EQ(seen_status, STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(CurrentIrql(), Irql::kPassive);
}

TEST(IrpTest, CancelCallsTheInstalledRoutineOnce) {
  Irp irp(2);
  int calls = 0;
  irp.SetCancelRoutine([&](Irp&) { ++calls; });
  // True only when an installed cancel routine was found and run.
  EXPECT_TRUE(irp.Cancel());
  EXPECT_TRUE(irp.cancelled());
  EXPECT_FALSE(irp.Cancel());  // the routine was taken out by the first cancel
  EXPECT_EQ(calls, 1);
}

TEST(IrpTest, CancelBeforeTheLowerDriverInstallsItsRoutineIsSeenByIt) {
  Irp irp(2);
  // There is no routine yet, so this returns false, but the cancelled flag is set anyway, and a
  // driver that installs its routine later must check that flag.
  EXPECT_FALSE(irp.Cancel());
  // SetCancelRoutine returns the routine it replaced, so taking this one back converts to true.
  irp.SetCancelRoutine([](Irp&) {});
  ASSERT_TRUE(irp.cancelled());
  // The lower driver takes the routine back and completes the request itself.
  EXPECT_TRUE(static_cast<bool>(irp.SetCancelRoutine(nullptr)));
}

TEST(IrpTest, CompleteDropsAForgottenCancelRoutine) {
  Irp irp(2);
  int calls = 0;
  irp.SetCancelRoutine([&](Irp&) { ++calls; });
  // Complete clears the cancel routine, so the later Cancel has nothing to call.
  irp.Complete(STATUS_SUCCESS);
  EXPECT_FALSE(irp.Cancel());
  EXPECT_EQ(calls, 0);
}

TEST(IrpTest, ReuseStartsAfresh) {
  Irp irp(3);
  Urb urb;
  std::uint32_t port_status = 0;
  irp.SetNextInternalControl(kIoctlInternalUsbSubmitUrb, &urb, &port_status);
  irp.SetCompletionRoutine([](Irp&) { return STATUS_SUCCESS; });
  irp.io_status().information = 7;
  irp.Cancel();
  // Reuse keeps the constructor's stack size but clears the stack location, both pointers, the
  // cancelled flag, the completion routine and the information count, and stores the given status.
  irp.Reuse(STATUS_PENDING);
  EXPECT_EQ(irp.stack_size(), 3);
  EXPECT_EQ(irp.major_function(), 0);
  EXPECT_EQ(irp.urb(), nullptr);
  EXPECT_EQ(irp.port_status(), nullptr);
  EXPECT_FALSE(irp.cancelled());
  EXPECT_EQ(irp.io_status().status, STATUS_PENDING);
  EXPECT_EQ(irp.io_status().information, 0u);
  irp.Complete(STATUS_SUCCESS);  // no routine left to run
}

TEST(IrpTest, SetNextInternalControlFillsTheLowerStackLocation) {
  Irp irp(2);
  std::uint32_t port_status = 0;
  irp.SetNextInternalControl(kIoctlInternalUsbGetPortStatus, nullptr, &port_status);
  EXPECT_EQ(irp.major_function(), kIrpMjInternalDeviceControl);
  EXPECT_EQ(irp.ioctl(), kIoctlInternalUsbGetPortStatus);
  EXPECT_EQ(irp.port_status(), &port_status);
}

TEST(IrpTest, ACompletionRoutineMayReuseAndReplaceItselfWhileRunning) {
  Irp irp(2);
  int first = 0;
  int second = 0;
  irp.SetCompletionRoutine([&](Irp& self) {
    ++first;
    self.Reuse();
    self.SetCompletionRoutine([&](Irp&) {
      ++second;
      return STATUS_MORE_PROCESSING_REQUIRED;
    });
    return STATUS_MORE_PROCESSING_REQUIRED;
  });
  // The routine installed during the first run survives that Complete, so the second Complete
  // calls the replacement.
  irp.Complete(STATUS_SUCCESS);
  irp.Complete(STATUS_SUCCESS);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

// A lower driver completing while the caller cancels: exactly one of the two completes.
TEST(IrpTest, CancelAndCompleteRaceCompletesExactlyOnce) {
  // Many rounds to hit different interleavings of the two threads.
  constexpr int kRounds = 2000;
  for (int round = 0; round < kRounds; ++round) {
    Irp irp(2);
    std::atomic<int> completions{0};
    irp.SetCompletionRoutine([&](Irp&) {
      completions.fetch_add(1);
      return STATUS_MORE_PROCESSING_REQUIRED;
    });
    irp.SetCancelRoutine([](Irp& cancelled) { cancelled.Complete(STATUS_CANCELLED); });
    std::thread device([&] {
      // Completes only if the exchange returned a routine; if Cancel took it first, the cancel
      // routine completes with STATUS_CANCELLED instead, so exactly one side completes.
      if (irp.SetCancelRoutine(nullptr)) irp.Complete(STATUS_SUCCESS);
    });
    irp.Cancel();
    device.join();
    ASSERT_EQ(completions.load(), 1) << "round " << round;
  }
}

}  // namespace
}  // namespace tvb::usbstack

// The bus's queue of waiting requests: completing an endpoint while the bus thread is in the
// middle of a request's step.
#include "sim/bus_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"

namespace tvb::sim::testing {
namespace {

constexpr std::uint8_t kEndpoint = 0x84;

// An IRP whose completion is recorded and signalled.
struct Request {
  usbstack::Irp irp{2};
  Event done{Event::Type::kNotification};
  std::atomic<NTSTATUS> status = STATUS_PENDING;
  std::atomic<int> steps = 0;

  Request() {
    irp.SetCompletionRoutine([this](usbstack::Irp& completed) {
      status = completed.io_status().status;
      done.Set();
      return STATUS_SUCCESS;
    });
  }
};

// A step that has no data yet, and so always asks to run again a millisecond later; the
// first time it runs, `during_step` is called from inside it.
BusScheduler::Work Polling(Request& request, std::function<void()> during_step) {
  BusScheduler::Work work;
  work.irp = &request.irp;
  work.endpoint = kEndpoint;
  work.due = Clock::Now();
  work.step = [&request, during_step](std::int64_t now) {
    if (request.steps++ == 0 && during_step) during_step();
    return BusScheduler::Step{now + kTicksPerMs, STATUS_SUCCESS};
  };
  return work;
}

TEST(BusSchedulerTest, CompletingAnEndpointDuringAStepCompletesTheRequestWhenItReturns) {
  const struct {
    const char* name;
    std::optional<std::uint8_t> endpoint;
    NTSTATUS status;
  } cases[] = {
      {"abort of the endpoint", kEndpoint, STATUS_CANCELLED},
      {"device gone", std::nullopt, STATUS_DEVICE_NOT_CONNECTED},
  };
  for (const auto& c : cases) {
    BusScheduler scheduler;
    Request request;
    std::size_t counted = 0;
    scheduler.Submit(
        Polling(request, [&] { counted = scheduler.CompleteEndpoint(c.endpoint, c.status); }));
    ASSERT_EQ(request.done.Wait(Timeout::RelativeMs(1000)), STATUS_SUCCESS) << c.name;
    EXPECT_EQ(request.status, c.status) << c.name;
    EXPECT_EQ(request.steps, 1) << c.name;
    EXPECT_EQ(counted, 1u) << c.name;
    EXPECT_EQ(scheduler.Pending(), 0u) << c.name;
  }
}

TEST(BusSchedulerTest, CompletingAnotherEndpointDuringAStepLeavesTheRequestWaiting) {
  BusScheduler scheduler;
  Request request;
  scheduler.Submit(
      Polling(request, [&] { scheduler.CompleteEndpoint(kEndpoint + 1, STATUS_CANCELLED); }));
  EXPECT_EQ(request.done.Wait(Timeout::RelativeMs(20)), STATUS_TIMEOUT);
  EXPECT_GT(request.steps, 1);
  EXPECT_EQ(scheduler.Pending(), 1u);
  // Waiting or in its next step, it completes now.
  EXPECT_EQ(scheduler.CompleteEndpoint(kEndpoint, STATUS_CANCELLED), 1u);
  ASSERT_EQ(request.done.Wait(Timeout::RelativeMs(1000)), STATUS_SUCCESS);
  EXPECT_EQ(request.status, STATUS_CANCELLED);
}

TEST(BusSchedulerTest, AStepThatFinishesKeepsItsOwnStatus) {
  BusScheduler scheduler;
  Request request;
  BusScheduler::Work work = Polling(request, nullptr);
  work.step = [&](std::int64_t) {
    scheduler.CompleteEndpoint(kEndpoint, STATUS_CANCELLED);
    return BusScheduler::Step{std::nullopt, STATUS_SUCCESS};
  };
  scheduler.Submit(std::move(work));
  ASSERT_EQ(request.done.Wait(Timeout::RelativeMs(1000)), STATUS_SUCCESS);
  EXPECT_EQ(request.status, STATUS_SUCCESS);
}

}  // namespace
}  // namespace tvb::sim::testing

// Starts that meet a failing allocation or a board that is pulled midway: each fails with the
// status it should and leaves a fully torn-down device, without hanging or leaking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/kernel/system_thread.h"
#include "platform/usbstack/lower_device.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

// Passes every request to the bridge; the nth one finds the board pulled. The system hears of
// it on its own thread, as it would from the bus driver, and that thread is given the chance to
// run until it blocks before the request goes on.
class PullingDevice : public usbstack::LowerDevice {
 public:
  PullingDevice(sim::VirtualBridge& bridge, std::uint64_t pull_at, std::function<void()> on_pull)
      : bridge_(bridge), pull_at_(pull_at), on_pull_(std::move(on_pull)) {}

  std::uint8_t StackSize() const override { return bridge_.StackSize(); }
  NTSTATUS CallDriver(usbstack::Irp& irp) override {
    if (++requests_ == pull_at_) {
      bridge_.Unplug();
      on_pull_();
      Clock::Delay(Timeout::RelativeMs(1));
    }
    return bridge_.CallDriver(irp);
  }

 private:
  sim::VirtualBridge& bridge_;
  std::uint64_t pull_at_;
  std::function<void()> on_pull_;
  std::uint64_t requests_ = 0;
};

class StartRobustnessTest : public DriverTest {
 protected:
  // The default board with the software encoder: the hardware encoder's bus traffic, one USB
  // request per bus cycle, would multiply the requests and allocations that each case walks
  // through. The encoder's own start is tested on its board (tests/encoder).
  Board& AddBoard() {
    Board& board = DriverTest::AddBoard();
    SetProfileValue(board, "Enable_SW_Encoder", 1);
    return board;
  }

  // The requests of a good start of the default board, as the bridge saw them.
  Lines GoodStartRequests() {
    Board& board = AddBoard();
    EXPECT_EQ(Plug(board), STATUS_SUCCESS);
    return board.bridge->trace().LinesExcept({"sleep"});
  }

  // Plugs a fresh default board; afterwards no device is left and nothing is allocated.
  NTSTATUS PlugAndUnplug(Board& board, const std::function<NTSTATUS()>& plug) {
    const NTSTATUS status = plug();
    if (NT_SUCCESS(status)) {
      EXPECT_EQ(system_.Unplug(board.id), STATUS_SUCCESS);
    }
    EXPECT_EQ(system_.FindDevice(board.id), nullptr);
    EXPECT_EQ(Pool::Outstanding(), 0u);
    return status;
  }

  // The board saw the analog front end's set-up begin but not its last channel write.
  static bool EndedInTheFrontEnd(const Board& board) {
    const auto reached = [&](const std::string& prefix) {
      return !board.bridge->trace().LinesStartingWith(prefix).empty();
    };
    constexpr const char* kFrontEnd = "i2c.w port=0 addr=0x30";
    constexpr const char* kLastChannelWrite = "i2c.w port=0 addr=0x30 sub=[66 00] [03]";
    return reached(kFrontEnd) && !reached(kLastChannelWrite);
  }

  // The digital TV filter factories could not all be made; the start reports that as
  // unsuccessful whatever the framework said.
  static bool DigitalFactoriesFailed(const Board& board) {
    return !board.bridge->trace()
                .LinesStartingWith("dbg start: digital TV filter factories")
                .empty();
  }
};

TEST_F(StartRobustnessTest, EveryFailingAllocationLeavesATornDownDevice) {
  std::set<NTSTATUS> seen;
  std::uint64_t n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Board& board = AddBoard();
    Pool::ResetFaults();
    Pool::FailNth(n);
    const NTSTATUS status = PlugAndUnplug(board, [&] { return Plug(board); });
    const bool reached = Pool::Attempts() >= n;
    Pool::ResetFaults();
    // Failed profile reads and most failed I2C transfers leave defaults and are no reason to
    // fail. The front end's set-up is the exception: a transfer of it that could not be made
    // fails the start as the front end reports it; so does a digital TV factory not made.
    EXPECT_TRUE(status == STATUS_SUCCESS || status == STATUS_INSUFFICIENT_RESOURCES ||
                status == STATUS_UNSUCCESSFUL)
        << NtStatusName(status);
    EXPECT_EQ(status == STATUS_UNSUCCESSFUL,
              EndedInTheFrontEnd(board) || DigitalFactoriesFailed(board))
        << NtStatusName(status);
    seen.insert(status);
    if (!reached) break;
  }
  EXPECT_GT(n, 50u);
  EXPECT_EQ(seen, (std::set<NTSTATUS>{STATUS_SUCCESS, STATUS_INSUFFICIENT_RESOURCES,
                                      STATUS_UNSUCCESSFUL}));
}

// What a start says when the board goes at a request: during the transport's start the
// transport cannot start; from the serial number to the bridge's power-up a request that
// counts fails; from the switch to the analog tuner mode, whose result the start does not
// look at, through the hardware construction the front end's set-up fails, or, once it is
// done, the checkpoint after the construction sees the removal; once started, the start
// stands. The quiesce starts with the read-modify-write that sets the tuner-programming bit
// (the start's last write of 0x16D), then the type-1 demodulator's stop, the bit's clearing,
// the tuner's standby, the decoder's enable and the clearing of bits 3 and 1.
NTSTATUS ExpectedAfterPull(const Lines& good, std::size_t index) {
  const auto first = [&](std::string_view prefix) {
    return static_cast<std::size_t>(
        std::find_if(good.begin(), good.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); }) -
        good.begin());
  };
  const auto bit_on = std::find(good.rbegin(), good.rend(), "host.w 0x074 = 0x0000016D");
  const auto quiesce = static_cast<std::size_t>(std::prev(bit_on.base(), 2) - good.begin());
  if (index < first("get-descriptor string")) return STATUS_INSUFFICIENT_RESOURCES;
  if (index < first("host.r 0x074")) return STATUS_DEVICE_NOT_CONNECTED;
  if (index < quiesce) return STATUS_UNSUCCESSFUL;
  return STATUS_SUCCESS;
}

TEST_F(StartRobustnessTest, BoardPulledAtEveryRequestOfTheStart) {
  const Lines good = GoodStartRequests();
  ASSERT_EQ(system_.Unplug(boards_.back()->id), STATUS_SUCCESS);
  for (std::size_t index = 0; index < good.size(); ++index) {
    SCOPED_TRACE("pulled at " + good[index]);
    Board& board = AddBoard();
    std::optional<SystemThread> removal;
    PullingDevice pulling(*board.bridge, index + 1, [&] {
      removal.emplace([&] { system_.SurpriseRemove(system_.DeviceOf(board.instance_id)); });
    });
    const NTSTATUS status = PlugAndUnplug(board, [&] {
      const NTSTATUS plugged =
          system_.Plug(ks::DeviceNode{&pulling, board.driver_key, board.instance_id}, &board.id);
      removal.reset();
      return plugged;
    });
    EXPECT_EQ(status, ExpectedAfterPull(good, index)) << NtStatusName(status);
    // Nothing reaches the device once it is known to be gone: the trace holds the requests
    // before, the pull and the one request that failed.
    const Lines after = board.bridge->trace().LinesExcept({"sleep", "dbg"});
    EXPECT_EQ(after.size(), index + 2) << board.bridge->trace().Text();
    // A failed start says for the debugger which of its steps failed, with the status.
    const Lines printed = board.bridge->trace().LinesStartingWith("dbg start: ");
    if (status != STATUS_SUCCESS) {
      ASSERT_FALSE(printed.empty());
      EXPECT_TRUE(printed.back().ends_with(": " + NtStatusName(status))) << printed.back();
    } else {
      EXPECT_EQ(printed, Lines{});
    }
  }
}

TEST_F(StartRobustnessTest, RemovalDuringTheStartKeepsTheDeviceInterfacesOff) {
  const Lines good = GoodStartRequests();
  ASSERT_EQ(system_.Unplug(boards_.back()->id), STATUS_SUCCESS);
  // At the first I2C transfer: the construction stops at the front end's set-up.
  const auto first_i2c = std::find_if(
      good.begin(), good.end(), [](const std::string& line) { return line.starts_with("i2c."); });
  Board& board = AddBoard();
  std::optional<SystemThread> removal;
  PullingDevice pulling(
      *board.bridge, static_cast<std::uint64_t>(first_i2c - good.begin()) + 1, [&] {
        removal.emplace([&] { system_.SurpriseRemove(system_.DeviceOf(board.instance_id)); });
      });
  const NTSTATUS status =
      system_.Plug(ks::DeviceNode{&pulling, board.driver_key, board.instance_id}, &board.id);
  removal.reset();
  EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(client_.EnumerateInterfaces(kPrivateInterfaceClass).empty());
  EXPECT_EQ(Pool::Outstanding(), 0u);
}

}  // namespace
}  // namespace tvb::testing

// Faults on demand: hanging, late, stalled and failing requests, failing isochronous
// packets, halted endpoints, and a device that goes away.
#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/system_thread.h"
#include "sim/counter_source.h"
#include "tests/sim/bridge_fixture.h"

namespace tvb::sim::testing {
namespace {

using usbstack::UrbFunction;

// Both are IN endpoint addresses (bit 7 set), used below for the isochronous video pipe and the
// bulk VBI pipe.
constexpr std::uint8_t kVideo = 0x82;
constexpr std::uint8_t kVbi = 0x84;

// The BridgeTest base provides a host_ and bridge_ pair that is fresh for each test. Rules added
// through bridge_.faults() apply to the requests the host sends afterwards.
class FaultsTest : public BridgeTest {
 protected:
  // Starts a read of host register 0x00 and returns its transfer.
  std::unique_ptr<Transfer> StartRead(NTSTATUS expected_start) {
    // The 4-byte buffer is owned by the returned transfer, so the URB's pointer into it stays
    // valid for as long as the caller keeps the transfer.
    auto transfer = host_.NewTransfer();
    transfer->buffer.assign(4, 0);
    auto& urb = transfer->urb;
    urb.header.length = TestHost::kVendorUrbLength;
    urb.header.function = UrbFunction::kVendorDevice;
    // The IN flag makes the bridge write the register value into the buffer. The trace shows this
    // request as the same "host.r 0x000" read that ReadStrap issues.
    urb.transfer_flags = usbstack::kTransferDirectionIn;
    urb.transfer_buffer = transfer->buffer.data();
    urb.transfer_buffer_length = 4;
    urb.request = 13;
    urb.value = 0xF;
    // The start status is checked here: faults that complete at once surface as a failed start,
    // while hangs and delays return STATUS_PENDING. The transfer is returned either way so its URB
    // can be inspected.
    EXPECT_EQ(host_.Start(*transfer), expected_start);
    return transfer;
  }
  // This is a synchronous register read whose value is discarded; only the status matters to the
  // fault tests.
  NTSTATUS ReadStrap() {
    std::uint32_t value = 0;
    return host_.ReadHost(0x00, value);
  }
};

TEST_F(FaultsTest, AHangingRequestCompletesOnlyWhenCancelled) {
  // The hang rule matches the first control request, so the read below stays pending until
  // something completes it.
  bridge_.faults().Hang(match::Control());
  auto transfer = StartRead(STATUS_PENDING);
  // Waiting for 5000 and getting a timeout shows that nothing but a cancel will finish the
  // request.
  EXPECT_EQ(host_.Wait(*transfer, 5000), STATUS_TIMEOUT);
  EXPECT_TRUE(transfer->irp.Cancel());
  EXPECT_EQ(host_.Wait(*transfer), STATUS_CANCELLED);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusCanceled);
  // Cancelling must complete the transfer exactly once, not once for the cancel and again for the
  // hung request.
  EXPECT_EQ(transfer->completions, 1);
  EXPECT_EQ(ReadStrap(), STATUS_SUCCESS);  // the rule is used up
  // Both the cancelled read and the later good read are traced, the good one with the value it
  // returned.
  EXPECT_EQ(bridge_.trace().Lines(),
            (std::vector<std::string>{"host.r 0x000 -> STATUS_CANCELLED (0xC0000120)",
                                      "host.r 0x000 -> 0x00000085"}));
}

TEST_F(FaultsTest, ADelayedRequestIsCarriedOutLate) {
  // The delay is 20 ms, matched against 20 * kTicksPerMs of clock time below.
  bridge_.faults().Delay(match::Vendor(13), 20);
  const std::int64_t sent = Clock::Now();
  auto transfer = StartRead(STATUS_PENDING);
  EXPECT_EQ(host_.Wait(*transfer), STATUS_SUCCESS);
  EXPECT_GE(Clock::Now() - sent, 20 * kTicksPerMs);
  // The delayed read still carries the real register value and the full 4-byte length, so a delay
  // postpones the request but changes nothing in it.
  EXPECT_EQ(transfer->buffer[0], 0x85);
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 4u);
}

TEST_F(FaultsTest, FailingRequestsReportTheirStatus) {
  struct Case {
    const char* name;
    void (*install)(FaultPlan&);
    NTSTATUS status;
    std::int32_t usbd_status;
  };
  const Case cases[] = {
      {"stall", [](FaultPlan& f) { f.Stall(match::Vendor(13)); }, STATUS_UNSUCCESSFUL,
       usbstack::kUsbdStatusStallPid},
      {"data error", [](FaultPlan& f) { f.DataError(match::Control()); }, STATUS_DEVICE_DATA_ERROR,
       usbstack::kUsbdStatusDevNotResponding},
      {"chosen status",
       [](FaultPlan& f) { f.Fail(match::Any(), STATUS_IO_TIMEOUT, usbstack::kUsbdStatusCrc); },
       STATUS_IO_TIMEOUT, usbstack::kUsbdStatusCrc},
  };
  // The cases run in turn on one fixture, so each expectation holds only if the previous case's
  // rule no longer catches this read.
  for (const Case& c : cases) {
    c.install(bridge_.faults());
    auto transfer = StartRead(c.status);
    EXPECT_EQ(transfer->status, c.status) << c.name;
    EXPECT_EQ(transfer->urb.header.status, c.usbd_status) << c.name;
  }
}

TEST_F(FaultsTest, RulesSkipAndCount) {
  // The expected outcomes below show the rule letting the first matching read pass and failing the
  // next two, after which it is spent.
  bridge_.faults().Add(FaultRule{match::Vendor(13), FaultAction::kFail, STATUS_UNSUCCESSFUL,
                                 usbstack::kUsbdStatusStallPid, 0, 1, 2});
  const NTSTATUS expected[] = {STATUS_SUCCESS, STATUS_UNSUCCESSFUL, STATUS_UNSUCCESSFUL,
                               STATUS_SUCCESS};
  for (const NTSTATUS status : expected) EXPECT_EQ(ReadStrap(), status);
  // Other requests do not count.
  bridge_.faults().Stall(match::Vendor(13), FaultPlan::kForever);
  // The write does not match Vendor(13), so it succeeds and leaves the stall rule untouched.
  EXPECT_EQ(host_.WriteHost(0x74, 1), STATUS_SUCCESS);
  EXPECT_EQ(ReadStrap(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ReadStrap(), STATUS_UNSUCCESSFUL);
  bridge_.faults().Clear();
  EXPECT_EQ(ReadStrap(), STATUS_SUCCESS);
}

TEST_F(FaultsTest, TheDeviceGoesAwayAtTheChosenRequest) {
  for (const NTSTATUS gone : {STATUS_DEVICE_NOT_CONNECTED, STATUS_NO_SUCH_DEVICE}) {
    // A new bridge and host for each status, because a device that has gone stays gone.
    VirtualBridge bridge;
    TestHost host(bridge);
    // The first two requests go through and the third one finds the device gone.
    bridge.faults().DeviceGoneAfter(2, gone);
    std::uint32_t value = 0;
    EXPECT_EQ(host.ReadHost(0x00, value), STATUS_SUCCESS);
    EXPECT_EQ(host.ReadHost(0x00, value), STATUS_SUCCESS);
    EXPECT_EQ(host.ReadHost(0x00, value), gone);
    // Once gone, every later request fails with the same status: writes and port queries as well
    // as reads.
    EXPECT_EQ(host.WriteHost(0x74, 0), gone);
    std::uint32_t bits = 0;
    EXPECT_EQ(host.PortStatus(bits), gone);
    EXPECT_TRUE(bridge.IsGone());
    EXPECT_EQ(bridge.trace().Lines()[2], "device-gone " + NtStatusName(gone));
    EXPECT_EQ(bridge.trace().Lines()[3], "host.r 0x000 -> " + NtStatusName(gone));
  }
}

TEST_F(FaultsTest, PendingTransfersCompleteWhenTheDeviceGoes) {
  Configure();
  // With no source on the VBI endpoint, this bulk read stays pending until the device leaves.
  auto transfer = host_.Bulk(*host_.Pipe(kVbi), 512);
  ASSERT_EQ(host_.Start(*transfer), STATUS_PENDING);
  // After zero further requests the device goes, so the very next read is the one that meets the
  // removal. With no status given, STATUS_DEVICE_NOT_CONNECTED is used.
  bridge_.faults().DeviceGoneAfter(0);
  EXPECT_EQ(ReadStrap(), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(host_.Wait(*transfer), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusDeviceGone);
  // A removed device reports no port status bits.
  EXPECT_EQ(bridge_.PortStatus(), 0u);
}

TEST_F(FaultsTest, UnplugCompletesEverythingAtOnce) {
  Configure();
  auto transfer = host_.Bulk(*host_.Pipe(kVbi), 512);
  host_.Start(*transfer);
  // Unplug needs no request to set it off and completes every pending transfer with the given
  // status.
  bridge_.Unplug(STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(host_.Wait(*transfer), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(bridge_.PendingRequests(), 0u);
}

TEST_F(FaultsTest, TransfersSentWhileTheDeviceGoesAwayAllComplete) {
  Configure();
  const auto pipe = *host_.Pipe(kVbi);
  // No source on the endpoint: a read that is not completed by the unplug waits for ever.
  constexpr int kSenders = 2;
  constexpr int kEach = 200;
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (int k = 0; k < kSenders * kEach; ++k) transfers.push_back(host_.Bulk(pipe, 512));
  {
    std::vector<std::unique_ptr<SystemThread>> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.push_back(std::make_unique<SystemThread>([&, s] {
        for (int k = 0; k < kEach; ++k) host_.Start(*transfers[s * kEach + k]);
      }));
    }
    // The unplug runs while both threads are still starting transfers, so some starts land before
    // it and some after. Each of them must still complete.
    bridge_.Unplug();
  }
  for (auto& transfer : transfers) {
    // Any transfer missed by the unplug would stay pending, because no source is attached, and
    // this wait would time out after 1000.
    ASSERT_EQ(host_.Wait(*transfer, 1000), STATUS_DEVICE_NOT_CONNECTED);
  }
  EXPECT_EQ(bridge_.PendingRequests(), 0u);
}

TEST_F(FaultsTest, IsochronousPacketsFailWhereChosen) {
  Configure();
  // Setting 3 carries 3072 bytes per packet, as the per-packet lengths below expect.
  SelectSetting(4, 3);
  bridge_.streams().AttachSource(kVideo, std::make_unique<CounterSource>());
  bridge_.faults().FailIsoPackets(kVideo, {3, 7}, usbstack::kUsbdStatusCrc);
  auto transfer = host_.Isochronous(*host_.Pipe(kVideo), 8);
  ASSERT_EQ(host_.Send(*transfer), STATUS_SUCCESS);
  // error_count counts only the packets chosen to fail.
  EXPECT_EQ(transfer->urb.error_count, 2u);
  // The transfer length adds up the six good packets only: 6 × 3072, with 0 bytes for each failed
  // one.
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 6u * 3072);
  for (std::size_t k = 0; k < 8; ++k) {
    const bool failed = k == 3 || k == 7;
    EXPECT_EQ(transfer->packets[k].status, failed ? usbstack::kUsbdStatusCrc : 0) << k;
    EXPECT_EQ(transfer->packets[k].length, failed ? 0u : 3072u) << k;
  }
  EXPECT_EQ(bridge_.trace().Lines().back(),
            "iso ep=0x82 packets=8x3072 errors=[3:0xC0000001 7:0xC0000001]");
  // Only the next transfer was meant.
  auto clean = host_.Isochronous(*host_.Pipe(kVideo), 8);
  ASSERT_EQ(host_.Send(*clean), STATUS_SUCCESS);
  // The packet failures applied to one transfer only.
  EXPECT_EQ(clean->urb.error_count, 0u);
}

TEST_F(FaultsTest, AnIsochronousTransferWithNoGoodPacketFails) {
  Configure();
  SelectSetting(4, 3);
  bridge_.faults().FailIsoPackets(kVideo, {0, 1, 2, 3, 4, 5, 6, 7}, usbstack::kUsbdStatusStallPid);
  auto transfer = host_.Isochronous(*host_.Pipe(kVideo), 8);
  // When every packet fails, the whole URB fails with the isochronous-request-failed status, not
  // with the packets' own status.
  EXPECT_EQ(host_.Send(*transfer), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusIsochRequestFailed);
}

TEST_F(FaultsTest, AStalledStreamHaltsItsEndpointUntilThePipeIsReset) {
  Configure();
  bridge_.streams().AttachSource(kVbi, std::make_unique<CounterSource>());
  const auto pipe = *host_.Pipe(kVbi);
  bridge_.faults().Stall(match::Endpoint(kVbi));
  auto transfer = host_.Bulk(pipe, 512);
  EXPECT_EQ(host_.Send(*transfer), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusStallPid);
  std::uint16_t status = 0;
  // In USB, bit 0 of the endpoint status is the Halt bit.
  EXPECT_EQ(host_.EndpointStatus(kVbi, status), STATUS_SUCCESS);
  EXPECT_EQ(status, 1);  // halted
  // The same transfer is resent. Its length was left at 0 by the failure, which is the "len=0" in
  // the trace. It now fails because the endpoint is halted, not because of the spent stall rule.
  EXPECT_EQ(host_.Send(*transfer), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusEndpointHalted);
  // Resetting the pipe clears the halt, so the status below reads 0 again.
  ASSERT_EQ(host_.PipeRequest(UrbFunction::kSyncResetPipeAndClearStall, pipe.pipe_handle),
            STATUS_SUCCESS);
  EXPECT_EQ(host_.EndpointStatus(kVbi, status), STATUS_SUCCESS);
  EXPECT_EQ(status, 0);
  // The length must be restored because the failed sends left it at 0.
  transfer->urb.transfer_buffer_length = 512;
  EXPECT_EQ(host_.Send(*transfer), STATUS_SUCCESS);
  // The select and get-status lines are left out, so only the bulk traffic and the reset are
  // compared.
  EXPECT_EQ(
      bridge_.trace().LinesExcept({"select", "get-status"}),
      (std::vector<std::string>{
          "bulk.in ep=0x84 len=512", "bulk.in ep=0x84 len=512 -> STATUS_UNSUCCESSFUL (0xC0000001)",
          "bulk.in ep=0x84 len=0", "bulk.in ep=0x84 len=0 -> STATUS_UNSUCCESSFUL (0xC0000001)",
          "reset-pipe ep=0x84", "bulk.in ep=0x84 len=512"}));
}

TEST_F(FaultsTest, ADataErrorOnABulkTransfer) {
  Configure();
  bridge_.streams().AttachSource(kVbi, std::make_unique<CounterSource>());
  bridge_.faults().DataError(match::Endpoint(kVbi));
  auto transfer = host_.Bulk(*host_.Pipe(kVbi), 512);
  EXPECT_EQ(host_.Send(*transfer), STATUS_DEVICE_DATA_ERROR);
  // A data error returns no bytes even though the source has data to give.
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 0u);
}

TEST_F(FaultsTest, AHangingStreamTransferIgnoresItsData) {
  Configure();
  bridge_.streams().AttachSource(kVbi, std::make_unique<CounterSource>());
  bridge_.faults().Hang(match::Endpoint(kVbi));
  auto transfer = host_.Bulk(*host_.Pipe(kVbi), 512);
  ASSERT_EQ(host_.Start(*transfer), STATUS_PENDING);
  // The hang rule holds the transfer even though the counter source could fill it.
  EXPECT_EQ(host_.Wait(*transfer, 100), STATUS_TIMEOUT);
  transfer->irp.Cancel();
  EXPECT_EQ(host_.Wait(*transfer), STATUS_CANCELLED);
}

TEST_F(FaultsTest, APortResetClearsHalts) {
  Configure();
  bridge_.faults().Stall(match::Endpoint(kVbi));
  auto transfer = host_.Bulk(*host_.Pipe(kVbi), 512);
  EXPECT_EQ(host_.Send(*transfer), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(bridge_.configuration().IsHalted(kVbi));
  // A port reset clears endpoint halts without any pipe reset.
  EXPECT_EQ(host_.ResetPort(), STATUS_SUCCESS);
  EXPECT_FALSE(bridge_.configuration().IsHalted(kVbi));
}

}  // namespace
}  // namespace tvb::sim::testing

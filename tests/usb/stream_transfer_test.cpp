// The streaming transfers of UsbTransport on the scripted fake device: the isochronous and
// bulk request blocks, their completions, recovery before submission and the control pipe.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/kernel/irql.h"
#include "platform/kernel/pool.h"
#include "tests/usb/transport_fixture.h"
#include "usb/stream_transfer_context.h"
#include "usb/usb_transport.h"

namespace tvb::testing {
namespace {

using usbstack::IsoPacketDescriptor;
using usbstack::Urb;
using usbstack::UrbFunction;
using Kind = FakeUsbDevice::Reply::Kind;
using Trace = std::vector<std::string>;

// What the completion callback saw.
struct Completion {
  // Starts at zero and rises by one per callback, so a test can tell one completion from none or a
  // repeated one.
  int calls = 0;
  void* user_data = nullptr;
  // Starts as STATUS_PENDING, so a callback that never ran is not mistaken for a completion with
  // the status 0 that the successful cases expect.
  NTSTATUS status = STATUS_PENDING;
  std::uint32_t count = 0;
  StreamTransferContext* context = nullptr;
  // The IRQL read inside the callback; the isochronous completion cases expect Irql::kDispatch.
  Irql level = Irql::kPassive;
};

// Callback matching StreamTransferContext::callback. Its user_data is the fixture's own
// Completion, so it also stores that pointer back, letting a test check that the transport passed
// user_data through unchanged.
void Record(void* user_data, NTSTATUS status, std::uint32_t count, StreamTransferContext* context) {
  auto* completion = static_cast<Completion*>(user_data);
  ++completion->calls;
  completion->user_data = user_data;
  completion->status = status;
  completion->count = count;
  completion->context = context;
  completion->level = CurrentIrql();
}

// Each test starts from a started transport with the start's requests forgotten, and one context
// whose IRP, URB and packet descriptors are fixture members, so a test can read or alter what the
// transport built after submission.
class StreamTransferTest : public TransportFixture {
 protected:
  void SetUp() override {
    Started();
    context_.callback = &Record;
    context_.user_data = &completion_;
    context_.irp = &irp_;
    context_.urb = &urb_;
    context_.packet_room = packets_;
  }
  // Leaves every isochronous and bulk-or-interrupt URB pending until device_->CompletePending. Any
  // other request gets std::nullopt and so takes the fake's default reply.
  void PendStreams() {
    device_->SetScript([](const FakeUsbDevice::Request& request,
                          std::size_t) -> std::optional<FakeUsbDevice::Reply> {
      const UrbFunction function = request.urb.header.function;
      if (function != UrbFunction::kIsochTransfer &&
          function != UrbFunction::kBulkOrInterruptTransfer) {
        return std::nullopt;
      }
      return FakeUsbDevice::Reply{Kind::kPend, STATUS_SUCCESS};
    });
  }

  usbstack::Irp irp_{2};
  Urb urb_;
  // Room for 80 descriptors, the packet count of the largest layout case below.
  std::array<IsoPacketDescriptor, 80> packets_{};
  StreamTransferContext context_;
  Completion completion_;
};

// One submission layout: the alternate setting to select, the buffer size in bytes, and the packet
// count, packet size and URB header length the transport is expected to produce.
struct IsoLayoutCase {
  const char* name;
  std::uint8_t setting;
  std::size_t buffer;
  std::uint32_t packets;
  std::uint32_t packet_size;
  std::uint16_t urb_length;
};

class StreamIsoLayoutTest : public StreamTransferTest,
                            public ::testing::WithParamInterface<IsoLayoutCase> {};

// The transfer covers only whole packets of the pipe's maximum packet size. For example, 245760
// bytes at 3072 make 80 packets, while 3100 bytes at 1024 make 3 packets of 3072 bytes in all and
// leave 28 bytes unused.
TEST_P(StreamIsoLayoutTest, WholePacketsOfTheMaximumPacketSize) {
  const IsoLayoutCase& c = GetParam();
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideo, c.setting), STATUS_SUCCESS);
  device_->ClearRequests();
  PendStreams();
  std::vector<std::uint8_t> buffer(c.buffer);
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, kVideo, buffer, context_), STATUS_PENDING);

  const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const Urb& urb = requests[0].urb;
  EXPECT_EQ(urb.header.function, UrbFunction::kIsochTransfer);
  // Both cases fit 152 bytes plus 12 per packet descriptor: 152 + 80 * 12 = 1112 and 152 + 3 * 12
  // = 188.
  EXPECT_EQ(urb.header.length, c.urb_length);
  EXPECT_EQ(urb.pipe_handle, PipeHandleFor(2, c.setting, 0x84));
  // 7 is the 3 an IN bulk transfer gets, plus the bit 4 that only the isochronous URB sets in
  // these tests.
  EXPECT_EQ(urb.transfer_flags, 7u);
  EXPECT_EQ(urb.transfer_buffer, buffer.data());
  EXPECT_EQ(urb.transfer_buffer_length, c.packets * c.packet_size);
  ASSERT_EQ(urb.iso_packets.size(), c.packets);
  // The descriptors are written into the context's own packet room, which is why the completion
  // tests can fill in packets_ as the device would.
  EXPECT_EQ(urb.iso_packets.data(), packets_.data());
  for (std::uint32_t k = 0; k < c.packets; ++k) {
    EXPECT_EQ(packets_[k].offset, k * c.packet_size);
    EXPECT_EQ(packets_[k].length, c.packet_size);
  }
  // Submission records in the context which transport, pipe and entry the transfer belongs to, and
  // how many bytes it asked for.
  EXPECT_EQ(context_.transport, transport_.get());
  EXPECT_EQ(context_.pipe_index, 0u);
  EXPECT_EQ(context_.entry, kVideo);
  EXPECT_EQ(context_.expected_length, c.packets * c.packet_size);
  // The callback does not run at submission; it runs once, when the pended request completes.
  EXPECT_EQ(completion_.calls, 0);
  device_->CompletePending(STATUS_SUCCESS);
  EXPECT_EQ(completion_.calls, 1);
}

// Each case's name becomes its test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StreamIsoLayoutTest,
    ::testing::Values(IsoLayoutCase{"HighSpeedVideo", 2, 245760, 80, 3072, 1112},
                      IsoLayoutCase{"RemainderUnused", 1, 3100, 3, 1024, 188}),
    [](const ::testing::TestParamInfo<IsoLayoutCase>& param) { return param.param.name; });

// One completion: the packets as the device finished them, the status the IRP completes with, and
// the status and byte count the callback should report.
struct IsoCompletionCase {
  const char* name;
  std::vector<IsoPacketDescriptor> packets;  // lengths and statuses as completed
  NTSTATUS irp_status;
  NTSTATUS status;
  std::uint32_t count;
};

constexpr std::int32_t kCrc = usbstack::kUsbdStatusCrc;
constexpr std::int32_t kStall = usbstack::kUsbdStatusStallPid;
constexpr std::int32_t kUnderrun = usbstack::kUsbdStatusDataUnderrun;
constexpr std::int32_t kNotAccessed = usbstack::kUsbdStatusIsoNotAccessedByHw;

class StreamIsoCompletionTest : public StreamTransferTest,
                                public ::testing::WithParamInterface<IsoCompletionCase> {};

// Setting 1 has 1024-byte packets, so a buffer of 1024 bytes per case packet yields one descriptor
// per case entry. The descriptors are overwritten only after submission, because building the URB
// resets their lengths and statuses.
TEST_P(StreamIsoCompletionTest, SumsUpToTheFirstFailingPacket) {
  const IsoCompletionCase& c = GetParam();
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideo, 1), STATUS_SUCCESS);
  PendStreams();
  std::vector<std::uint8_t> buffer(c.packets.size() * 1024);
  ASSERT_EQ(transport_->SubmitStreamTransfer(0, kVideo, buffer, context_), STATUS_PENDING);
  for (std::size_t k = 0; k < c.packets.size(); ++k) {
    packets_[k].length = c.packets[k].length;
    packets_[k].status = c.packets[k].status;
  }
  device_->CompletePending(c.irp_status);

  EXPECT_EQ(completion_.calls, 1);
  EXPECT_EQ(completion_.user_data, &completion_);
  EXPECT_EQ(completion_.context, &context_);
  EXPECT_EQ(completion_.status, c.status);
  EXPECT_EQ(completion_.count, c.count);
  // The callback runs at dispatch level, not at the test's own level.
  EXPECT_EQ(completion_.level, Irql::kDispatch);
  // The IRP's information field carries the same byte count the callback receives.
  EXPECT_EQ(irp_.io_status().information, c.count);
}

// In AllAccepted, 1024 + 1024 + 700 = 2748. A data underrun still counts its 100 bytes, giving
// 2148. A packet the hardware did not access counts 0, giving 2048. A CRC error stops the sum at
// 1024 and is the status reported, so the later stall is never seen. The IRP's own failure status
// changes neither result.
INSTANTIATE_TEST_SUITE_P(
    Packets, StreamIsoCompletionTest,
    ::testing::Values(
        IsoCompletionCase{
            "AllAccepted", {{0, 1024, 0}, {0, 1024, 0}, {0, 700, 0}}, STATUS_SUCCESS, 0, 2748},
        IsoCompletionCase{"UnderrunCountsItsLength",
                          {{0, 1024, 0}, {0, 100, kUnderrun}, {0, 1024, 0}},
                          STATUS_SUCCESS,
                          0,
                          2148},
        IsoCompletionCase{"NotAccessedByHardwareIsAccepted",
                          {{0, 1024, 0}, {0, 0, kNotAccessed}, {0, 1024, 0}},
                          STATUS_SUCCESS,
                          0,
                          2048},
        IsoCompletionCase{"FirstFailureEndsTheCount",
                          {{0, 1024, 0}, {0, 500, kCrc}, {0, 1024, kStall}},
                          STATUS_SUCCESS,
                          kCrc,
                          1024},
        IsoCompletionCase{
            "FailureInTheFirstPacket", {{0, 0, kStall}, {0, 1024, 0}}, STATUS_SUCCESS, kStall, 0},
        IsoCompletionCase{"TheIrpStatusIsNotConsulted",
                          {{0, 1024, 0}, {0, 1024, 0}},
                          STATUS_UNSUCCESSFUL,
                          0,
                          2048}),
    [](const ::testing::TestParamInfo<IsoCompletionCase>& param) { return param.param.name; });

// With room for 2 descriptors but a buffer of 3 whole 1024-byte packets, the call is refused with
// STATUS_INVALID_PARAMETER before anything reaches the device or the callback.
TEST_F(StreamTransferTest, IsochronousTransferNeedsRoomForItsPackets) {
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideo, 1), STATUS_SUCCESS);
  device_->ClearRequests();
  context_.packet_room = std::span(packets_).first(2);
  std::vector<std::uint8_t> buffer(3 * 1024);
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, kVideo, buffer, context_),
            STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(device_->Trace().empty());
  EXPECT_EQ(completion_.calls, 0);
}

// Without a prior SelectAlternateSetting, the video pipe is refused with STATUS_UNSUCCESSFUL and
// no request is sent.
TEST_F(StreamTransferTest, IsochronousPipeWithoutBandwidthIsRefused) {
  std::vector<std::uint8_t> buffer(3072);
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, kVideo, buffer, context_), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(device_->Trace().empty());
}

// The bulk URB is 128 bytes with flags 3 on the transport entry's pipe. The callback's count comes
// from the URB's length field at completion, not from the requested length.
TEST_F(StreamTransferTest, BulkTransferAndItsCompletion) {
  PendStreams();
  std::vector<std::uint8_t> buffer(4096);
  ASSERT_EQ(transport_->SubmitStreamTransfer(0, kTransport, buffer, context_), STATUS_PENDING);
  const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].urb.header.function, UrbFunction::kBulkOrInterruptTransfer);
  EXPECT_EQ(requests[0].urb.header.length, 128);
  EXPECT_EQ(requests[0].urb.transfer_flags, 3u);
  EXPECT_EQ(requests[0].urb.transfer_buffer_length, 4096u);
  EXPECT_EQ(requests[0].urb.pipe_handle, PipeHandleFor(3, 0, 0x85));
  EXPECT_EQ(context_.expected_length, 4096u);

  // urb_ is the URB the transport built, so shrinking its length here acts as the device reporting
  // 1000 of 4096 bytes.
  urb_.transfer_buffer_length = 1000;  // a short transfer
  device_->CompletePending(STATUS_SUCCESS);
  EXPECT_EQ(completion_.calls, 1);
  EXPECT_EQ(completion_.status, STATUS_SUCCESS);
  EXPECT_EQ(completion_.count, 1000u);
  EXPECT_EQ(irp_.io_status().information, 1000u);
  // A successful completion leaves no error pending.
  EXPECT_FALSE(transport_->ErrorPending());
}

// One recovery run: the request descriptions the script fails with STATUS_UNSUCCESSFUL, the second
// submission's expected result, and the requests it should send, as FakeUsbDevice::Describe prints
// them.
struct BulkRecoveryCase {
  const char* name;
  std::vector<std::string> failing;
  NTSTATUS expected;
  Trace trace;
};

class StreamBulkRecoveryTest : public StreamTransferTest,
                               public ::testing::WithParamInterface<BulkRecoveryCase> {};

// A completion with STATUS_DEVICE_DATA_ERROR sets ErrorPending, so the next submission first reads
// the endpoint status. If that read fails, it aborts and resets the pipe; if the reset fails too,
// it returns STATUS_DEVICE_DATA_ERROR without sending the transfer.
TEST_P(StreamBulkRecoveryTest, DataErrorMakesTheNextSubmissionCheckThePipe) {
  const BulkRecoveryCase& c = GetParam();
  PendStreams();
  std::vector<std::uint8_t> buffer(4096);
  ASSERT_EQ(transport_->SubmitStreamTransfer(0, kTransport, buffer, context_), STATUS_PENDING);
  device_->CompletePending(STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(completion_.status, STATUS_DEVICE_DATA_ERROR);
  ASSERT_TRUE(transport_->ErrorPending());

  device_->ClearRequests();
  const std::vector<std::string> failing = c.failing;
  device_->SetScript([failing](const FakeUsbDevice::Request& request,
                               std::size_t) -> std::optional<FakeUsbDevice::Reply> {
    const std::string line = FakeUsbDevice::Describe(request);
    if (std::find(failing.begin(), failing.end(), line) == failing.end()) return std::nullopt;
    return FakeUsbDevice::Reply{Kind::kComplete, STATUS_UNSUCCESSFUL};
  });
  // The new script no longer pends anything, so a bulk transfer that is sent takes the default
  // reply and the submission returns STATUS_SUCCESS, not STATUS_PENDING.
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, kTransport, buffer, context_), c.expected);
  EXPECT_EQ(device_->Trace(), c.trace);
  // The flag stays for the synchronous requests' own recovery.
  EXPECT_TRUE(transport_->ErrorPending());
}

// The abort always comes before the reset. In the last case the abort is not scripted to fail, and
// the reset's failure alone keeps the bulk request from being sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBulkRecoveryTest,
    ::testing::Values(
        BulkRecoveryCase{"HealthyPipe", {}, STATUS_SUCCESS, {"status 0x85", "bulk 0x85"}},
        BulkRecoveryCase{"UnreadablePipeIsReset",
                         {"status 0x85"},
                         STATUS_SUCCESS,
                         {"status 0x85", "abort 0x85", "reset 0x85", "bulk 0x85"}},
        BulkRecoveryCase{"FailedResetSubmitsNothing",
                         {"status 0x85", "reset 0x85"},
                         STATUS_DEVICE_DATA_ERROR,
                         {"status 0x85", "abort 0x85", "reset 0x85"}}),
    [](const ::testing::TestParamInfo<BulkRecoveryCase>& param) { return param.param.name; });

// On the control pipe the callback runs synchronously, once, with STATUS_UNSUCCESSFUL and the full
// 640-byte buffer length as its count, and the call itself also returns STATUS_UNSUCCESSFUL.
TEST_F(StreamTransferTest, ControlPipeCallsBackOnceAndRefuses) {
  std::vector<std::uint8_t> buffer(640);
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, kControl, buffer, context_), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(completion_.calls, 1);
  EXPECT_EQ(completion_.status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(completion_.count, 640u);
  EXPECT_EQ(completion_.context, &context_);
  EXPECT_TRUE(device_->Trace().empty());
}

// With an error pending, the same control-pipe submission returns STATUS_DEVICE_DATA_ERROR and
// skips the callback entirely.
TEST_F(StreamTransferTest, ControlPipeWithAPendingErrorReportsADataError) {
  LeaveErrorPending();
  std::vector<std::uint8_t> buffer(640);
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, kControl, buffer, context_),
            STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(completion_.calls, 0);
  EXPECT_TRUE(device_->Trace().empty());
}

// A pipe index the transport entry lacks, an unknown entry and a device marked gone are each
// refused before any request is sent, without the callback.
TEST_F(StreamTransferTest, MissingPipeOrDeviceSubmitsNothing) {
  std::vector<std::uint8_t> buffer(640);
  EXPECT_EQ(transport_->SubmitStreamTransfer(1, kTransport, buffer, context_), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, InterfaceEntry{7}, buffer, context_),
            STATUS_UNSUCCESSFUL);
  // After MarkGone the result is STATUS_DEVICE_NOT_CONNECTED rather than STATUS_UNSUCCESSFUL.
  transport_->MarkGone();
  EXPECT_EQ(transport_->SubmitStreamTransfer(0, kTransport, buffer, context_),
            STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(completion_.calls, 0);
  EXPECT_TRUE(device_->Trace().empty());
}

// The synchronous call builds the same 128-byte URB with flags 3 as the streaming bulk path, but
// takes no callback context and returns the final status itself.
TEST_F(StreamTransferTest, BulkTransferSyncUsesTheSynchronousPath) {
  std::vector<std::uint8_t> buffer(2048);
  EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), STATUS_SUCCESS);
  const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].urb.header.length, 128);
  EXPECT_EQ(requests[0].urb.transfer_flags, 3u);
  EXPECT_EQ(requests[0].urb.transfer_buffer_length, 2048u);

  // Only bulk and interrupt pipes.
  EXPECT_EQ(transport_->BulkTransferSync(2, kBulkPair, buffer), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transport_->BulkTransferSync(0, kControl, buffer), STATUS_UNSUCCESSFUL);

  // Faults are reset before and after the injected allocation failure so it cannot come from, or
  // leak into, other calls; the failure yields STATUS_INSUFFICIENT_RESOURCES.
  Pool::ResetFaults();
  Pool::FailNth(1);
  EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), STATUS_INSUFFICIENT_RESOURCES);
  Pool::ResetFaults();
  // Still one request: the refused pipes and the failed allocation sent nothing to the device.
  EXPECT_EQ(device_->Requests().size(), 1u);
}

}  // namespace
}  // namespace tvb::testing

// The transport and the control channel against the virtual bridge, asserted on the bridge's
// decoded request trace: numbering by revision, configuration and alternate settings,
// time-outs and recovery, retries, I2C control words, streaming, removal and allocation
// failures.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/pool.h"
#include "platform/usbstack/usbd_configuration.h"
#include "sim/counter_source.h"
#include "sim/memory_i2c_slave.h"
#include "sim/virtual_bridge.h"
#include "tests/usb/tap_device.h"
#include "usb/control_channel.h"
#include "usb/usb_transport.h"

namespace tvb::testing {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Interface entries of the default board (interfaces 1 to 6).
constexpr InterfaceEntry kVideoEntry{3};  // isochronous 0x82, settings 0 to 3
// The second endpoint constant below belongs to this entry, which has only setting 0.
constexpr InterfaceEntry kVbiEntry{4};    // bulk 0x84, setting 0 only
// Endpoint addresses that the bridge's trace lines, fault matchers and stream sources are keyed
// by.
constexpr std::uint8_t kVideoEndpoint = 0x82;
constexpr std::uint8_t kVbiEndpoint = 0x84;

// Turns a status into the name the bridge prints after "->" in its trace lines, so expected lines
// can be built from statuses.
std::string Status(NTSTATUS status) {
  return NtStatusName(status);
}

// The default board as a revision-0 part: the same interfaces, numbered from 0.
sim::BoardDescription RevisionZeroBoard() {
  sim::BoardDescription board = sim::DefaultBoard();
  board.identity.bcd_device = 0;
  // Lowering each interface number maps 1..6 to 0..5, so entry k still names the same interface
  // under the revision-0 numbering rule.
  for (sim::InterfaceLayout& interface : board.configurations[0].interfaces) --interface.number;
  return board;
}

// Lays out a transfer descriptor as port, address, sub-address length, sub-address bytes, data
// length and data. For example, port 0, address 0x44, sub {0x00, 0x08} and four data bytes give 3
// + 2 + 1 + 4 = 10 bytes. Each length is cut to one byte.
Bytes I2cDescriptor(std::uint8_t port, std::uint8_t address, Bytes sub, Bytes data) {
  Bytes descriptor = {port, address, static_cast<std::uint8_t>(sub.size())};
  descriptor.insert(descriptor.end(), sub.begin(), sub.end());
  descriptor.push_back(static_cast<std::uint8_t>(data.size()));
  descriptor.insert(descriptor.end(), data.begin(), data.end());
  return descriptor;
}

// One streaming transfer with its own IRP, URB memory and completion.
struct StreamTransfer {
  // The context holds pointers to this object's own IRP, URB and packet array, so a transfer must
  // stay at one address while it is in flight.
  explicit StreamTransfer(std::size_t bytes) : buffer(bytes) {
    context.callback = &Done;
    context.user_data = this;
    context.irp = &irp;
    context.urb = &urb;
    context.packet_room = packets;
  }
  // Completion callback: records the status and byte count, counts the call, and sets the event
  // that Stream waits on.
  static void Done(void* user_data, NTSTATUS result, std::uint32_t bytes, StreamTransferContext*) {
    auto* transfer = static_cast<StreamTransfer*>(user_data);
    transfer->status = result;
    transfer->count = bytes;
    ++transfer->calls;
    transfer->done.Set();
  }

  // Sized with the bridge's stack size so the IRP can pass down to the virtual device.
  usbstack::Irp irp{sim::VirtualBridge::kStackSize};
  usbstack::Urb urb;
  // Room for 80 isochronous packets, the count used by the 80 × 3072-byte video transfers.
  std::array<usbstack::IsoPacketDescriptor, 80> packets{};
  StreamTransferContext context;
  std::vector<std::uint8_t> buffer;
  // A notification event stays set until it is cleared, which is why Stream clears it before each
  // submission.
  Event done{Event::Type::kNotification};
  // Left as STATUS_PENDING until the callback runs.
  NTSTATUS status = STATUS_PENDING;
  std::uint32_t count = 0;
  int calls = 0;
};

class VirtualBridgeTransportTest : public ::testing::Test {
 protected:
  // Destroys the channel, transport and tap before the bridge they are built on, then rebuilds
  // them from a new board. A counter source on the VBI endpoint gives bulk reads data to return.
  void Plug(sim::BoardDescription board = sim::DefaultBoard(), std::uint32_t tuner_type = 0) {
    channel_.reset();
    transport_.reset();
    tap_.reset();
    bridge_ = std::make_unique<sim::VirtualBridge>(std::move(board));
    tap_ = std::make_unique<TapDevice>(*bridge_);
    transport_ = std::make_unique<UsbTransport>(*tap_, tuner_type);
    channel_ = std::make_unique<ControlChannel>(*transport_);
    bridge_->streams().AttachSource(kVbiEndpoint, std::make_unique<sim::CounterSource>());
  }
  // Plugged and started, with the start's requests forgotten.
  void Started(sim::BoardDescription board = sim::DefaultBoard(), std::uint32_t tuner_type = 0) {
    // Starts, sets the default I2C speed and forgets those requests, so each test's trace begins
    // empty.
    Plug(std::move(board), tuner_type);
    ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
    channel_->SetI2cSpeed(ControlChannel::kDefaultI2cSpeed);
    Forget();
  }
  // Clears both the bridge's decoded trace and the tap's record of URBs.
  void Forget() {
    bridge_->trace().Clear();
    tap_->Clear();
  }
  // Trace lines without "sleep" entries, so the expectations list only device requests.
  Lines Trace() const { return bridge_->trace().LinesExcept({"sleep"}); }
  // Submits and waits for the completion.
  NTSTATUS Stream(InterfaceEntry entry, StreamTransfer& transfer) {
    transfer.done.Clear();
    const NTSTATUS status =
        transport_->SubmitStreamTransfer(0, entry, transfer.buffer, transfer.context);
    if (status == STATUS_PENDING) transfer.done.Wait();
    return status;
  }

  std::unique_ptr<sim::VirtualBridge> bridge_;
  std::unique_ptr<TapDevice> tap_;
  std::unique_ptr<UsbTransport> transport_;
  std::unique_ptr<ControlChannel> channel_;
};

// ---------------------------------------------------------------------------------------------
// Start, numbering, configuration and alternate settings

TEST_F(VirtualBridgeTransportTest, StartReadsTheDescriptorsAndSelectsConfigurationZero) {
  // The default board's configuration is shorter than 272 bytes, so a single read with the full
  // length requested returns the whole of it and no second read follows.
  Plug();
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  const std::size_t total = bridge_->descriptors().Configuration(0).size();
  ASSERT_LT(total, 272u);
  EXPECT_EQ(Trace(), (Lines{"get-descriptor device len=18",
                            "get-descriptor config 0 len=272 -> " + std::to_string(total),
                            "select-config 0"}));
  EXPECT_EQ(transport_->RevisionWord().value(), 0x0100);
  EXPECT_EQ(transport_->VendorId(), 0x7A6B);
}

struct NumberingCase {
  const char* name;
  bool revision_zero;
  std::string select_video;
};

class VirtualBridgeNumberingTest : public VirtualBridgeTransportTest,
                                   public ::testing::WithParamInterface<NumberingCase> {};

// Entry 3 names interface 4 on a later part and interface 3 on a revision-0 part. Its setting 3
// gives pipe 0 the video endpoint with 3072-byte packets.
TEST_P(VirtualBridgeNumberingTest, InterfaceEntriesFollowTheRevision) {
  Started(GetParam().revision_zero ? RevisionZeroBoard() : sim::DefaultBoard());
  EXPECT_EQ(transport_->RevisionWord().IsRevision0(), GetParam().revision_zero);
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideoEntry, 3), STATUS_SUCCESS);
  EXPECT_EQ(Trace(), (Lines{GetParam().select_video}));
  const auto pipe = transport_->GetPipeInformation(kVideoEntry, 0);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(pipe->endpoint_address, kVideoEndpoint);
  EXPECT_EQ(pipe->maximum_packet_size, 3072);
}

INSTANTIATE_TEST_SUITE_P(
    Revisions, VirtualBridgeNumberingTest,
    ::testing::Values(NumberingCase{"LaterPart", false, "select-interface if=4 alt=3"},
                      NumberingCase{"RevisionZero", true, "select-interface if=3 alt=3"}),
    [](const ::testing::TestParamInfo<NumberingCase>& param) { return param.param.name; });

// Index 7 is beyond the default board's configurations, so configuration 0 is selected and
// recorded.
TEST_F(VirtualBridgeTransportTest, ConfigurationIndexSevenSelectsZero) {
  Started();
  EXPECT_EQ(transport_->SelectConfiguration(7), STATUS_SUCCESS);
  EXPECT_EQ(transport_->ConfigurationIndex(), 0u);
  EXPECT_EQ(Trace(), (Lines{"select-config 0"}));
}

struct SettingCase {
  const char* name;
  InterfaceEntry entry;
  std::uint8_t setting;
  NTSTATUS status;
  Lines trace;
};

class VirtualBridgeSettingTest : public VirtualBridgeTransportTest,
                                 public ::testing::WithParamInterface<SettingCase> {};

// Goes through the control channel: a setting the stored descriptor rules out is settled without a
// request, while a valid one sends a single select-interface.
TEST_P(VirtualBridgeSettingTest, SelectsOrDecidesWithoutARequest) {
  Started();
  EXPECT_EQ(channel_->SelectAlternateSetting(GetParam().entry, GetParam().setting),
            GetParam().status);
  EXPECT_EQ(Trace(), GetParam().trace);
}

// The VBI entry has no setting 1 and the video entry has no setting 4. Video setting 2 goes out on
// interface 4 because the default board is a later part.
INSTANTIATE_TEST_SUITE_P(
    Settings, VirtualBridgeSettingTest,
    ::testing::Values(
        SettingCase{"ZeroWithoutSettingOne", kVbiEntry, 0, STATUS_SUCCESS, {}},
        SettingCase{"TwoWithoutSettingOne", kVbiEntry, 2, STATUS_UNSUCCESSFUL, {}},
        SettingCase{"MissingSetting", kVideoEntry, 4, STATUS_UNSUCCESSFUL, {}},
        SettingCase{
            "VideoBandwidth", kVideoEntry, 2, STATUS_SUCCESS, {"select-interface if=4 alt=2"}}),
    [](const ::testing::TestParamInfo<SettingCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------
// Time-out, retries and recovery

TEST_F(VirtualBridgeTransportTest, ControlRequestPastFiveSecondsTimesOutAndBulkRecovers) {
  // With a single attempt, a hanging vendor request 13 makes the host register read time out after
  // exactly five seconds. The bridge records it as cancelled.
  Started(sim::DefaultBoard(), UsbTransport::kSingleAttemptTunerType);
  bridge_->faults().Hang(sim::match::Vendor(13));
  std::array<std::uint8_t, 4> strap{};
  const std::int64_t start = Clock::Now();
  EXPECT_EQ(channel_->ReadHostRegister(0x000, strap), STATUS_IO_TIMEOUT);
  EXPECT_EQ(Clock::Now() - start, 5 * kTicksPerSecond);
  EXPECT_TRUE(transport_->ErrorPending());
  EXPECT_EQ(Trace(), (Lines{"host.r 0x000 -> " + Status(STATUS_CANCELLED)}));

  Forget();
  std::array<std::uint8_t, 512> buffer{};
  // The recovery before this bulk read checks pipes of entry 0.
  EXPECT_EQ(transport_->BulkTransferSync(0, kVbiEntry, buffer), STATUS_SUCCESS);
  // Pipes 0 and 1 of entry 0 are checked first. Entry 0 is the interrupt interface with a
  // single pipe: pipe 1 cannot be checked or reset, and that failed step sends the port check.
  EXPECT_EQ(Trace(), (Lines{"get-status ep=0x81 -> 0x0000", "port-status -> 0x3",
                            "bulk.in ep=0x84 len=512"}));
  EXPECT_FALSE(transport_->ErrorPending());
}

struct RetryCase {
  // Tuner type passed to the transport at start.
  std::uint32_t tuner_type;
  // Number of identical refused trace lines expected.
  std::size_t attempts;
};

class VirtualBridgeRetryTest : public VirtualBridgeTransportTest,
                               public ::testing::WithParamInterface<RetryCase> {};

// Request 13 stalls every time, so each attempt is logged as refused. Type 26 makes one attempt;
// types 0 and 2 make four.
TEST_P(VirtualBridgeRetryTest, FailingVendorRequestIsSentByTheRetryPolicy) {
  Started(sim::DefaultBoard(), GetParam().tuner_type);
  bridge_->faults().Stall(sim::match::Vendor(13), sim::FaultPlan::kForever);
  std::array<std::uint8_t, 4> strap{};
  EXPECT_EQ(channel_->ReadHostRegister(0x000, strap), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Trace(), Lines(GetParam().attempts, "host.r 0x000 -> " + Status(STATUS_UNSUCCESSFUL)));
}

INSTANTIATE_TEST_SUITE_P(TunerTypes, VirtualBridgeRetryTest,
                         ::testing::Values(RetryCase{26, 1}, RetryCase{0, 4}, RetryCase{2, 4}));

// The first stream read completes with STATUS_DEVICE_DATA_ERROR and leaves an error pending.
// Before the second read, recovery reads the status of 0x84 itself, finds the halt, and aborts and
// resets the pipe; the read then returns all 512 bytes.
TEST_F(VirtualBridgeTransportTest, BulkDataErrorMakesTheNextSubmissionResetThePipe) {
  Started();
  bridge_->faults().DataError(sim::match::Endpoint(kVbiEndpoint));
  StreamTransfer transfer(512);
  ASSERT_EQ(Stream(kVbiEntry, transfer), STATUS_PENDING);
  EXPECT_EQ(transfer.status, STATUS_DEVICE_DATA_ERROR);
  EXPECT_TRUE(transport_->ErrorPending());

  // The endpoint halted with the error: its status shows it, so it is reset first.
  ASSERT_EQ(Stream(kVbiEntry, transfer), STATUS_PENDING);
  EXPECT_EQ(transfer.status, STATUS_SUCCESS);
  EXPECT_EQ(transfer.count, 512u);
  EXPECT_EQ(Trace(), (Lines{"bulk.in ep=0x84 len=512",
                            "bulk.in ep=0x84 len=512 -> " + Status(STATUS_DEVICE_DATA_ERROR),
                            "get-status ep=0x84 -> 0x0001", "abort-pipe ep=0x84",
                            "reset-pipe ep=0x84", "bulk.in ep=0x84 len=512"}));
}

// ---------------------------------------------------------------------------------------------
// Vendor requests

struct I2cCase {
  // Case label, used as the test name.
  const char* name;
  bool revision_zero;
  std::uint8_t port;
  std::uint8_t address;
  Bytes sub;
  // Value field expected in the one vendor request for this transfer.
  std::uint16_t value;
  // Index field expected, matching the sub-address bytes as given.
  std::uint16_t index;
  // Decoded line the bridge must log for the transfer.
  std::string line;
};

class VirtualBridgeI2cTest : public VirtualBridgeTransportTest,
                             public ::testing::WithParamInterface<I2cCase> {};

// A one-byte memory slave sits at 0x60 on bus 2. A four-byte write must go out as exactly one
// vendor request whose request number is the port, with value and index as in the case.
TEST_P(VirtualBridgeI2cTest, ControlWordForTheRevision) {
  const I2cCase& c = GetParam();
  Started(c.revision_zero ? RevisionZeroBoard() : sim::DefaultBoard());
  bridge_->i2c(2).Attach(0x60, std::make_unique<sim::MemoryI2cSlave>(1));
  Bytes write = I2cDescriptor(c.port, c.address, c.sub, {0x00, 0x00, 0x00, 0x13});
  ASSERT_EQ(channel_->I2cTransfer(write, {}), STATUS_SUCCESS);
  const std::vector<usbstack::Urb> requests = tap_->VendorRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request, c.port);
  EXPECT_EQ(requests[0].value, c.value);
  EXPECT_EQ(requests[0].index, c.index);
  EXPECT_EQ(Trace(), (Lines{c.line}));
}

// The same port-0 transfer carries value 0x8819 on a later part but 0x881B on revision 0, so the
// control word depends on the revision.
INSTANTIATE_TEST_SUITE_P(
    Words, VirtualBridgeI2cTest,
    ::testing::Values(I2cCase{"RegisterBlock",
                              false,
                              0,
                              0x44,
                              {0x00, 0x08},
                              0x8819,
                              0x0800,
                              "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 13]"},
                      I2cCase{"RegisterBlockRevisionZero",
                              true,
                              0,
                              0x44,
                              {0x00, 0x08},
                              0x881B,
                              0x0800,
                              "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 13]"},
                      I2cCase{"OneByteSubAddressRevisionZero",
                              true,
                              2,
                              0x60,
                              {0x05},
                              0xC015,
                              0x0005,
                              "i2c.w port=2 addr=0x60 sub=[05] [00 00 00 13]"}),
    [](const ::testing::TestParamInfo<I2cCase>& param) { return param.param.name; });

// A host register value of five bytes is rejected with STATUS_INVALID_PARAMETER before any request
// is sent.
TEST_F(VirtualBridgeTransportTest, HostRegisterOfFiveBytesIsRefusedWithoutARequest) {
  Started();
  std::array<std::uint8_t, 5> value{};
  EXPECT_EQ(channel_->ReadHostRegister(0x000, value), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(Trace().empty());
}

// Two string reads, 4 then 26 bytes, give 24 body bytes. Taking every second byte of the UTF-16LE
// body yields the 12-character serial.
TEST_F(VirtualBridgeTransportTest, ReadsTheSerialNumber) {
  Started();
  std::array<std::uint8_t, 32> serial{};
  std::uint32_t count = 0;
  ASSERT_EQ(transport_->ReadSerialNumber(serial, count), STATUS_SUCCESS);
  EXPECT_EQ(Trace(), (Lines{"get-descriptor string 3 lang=0x0409 len=4",
                            "get-descriptor string 3 lang=0x0409 len=26"}));
  ASSERT_EQ(count, 24u);
  std::string text;
  for (std::size_t i = 0; i < count; i += 2) text += static_cast<char>(serial[i]);
  EXPECT_EQ(text, "KA0000004711");
}

// ---------------------------------------------------------------------------------------------
// Streaming

struct IsoCase {
  // Case label, used as the test name.
  const char* name;
  // Packet numbers the bridge fails.
  std::vector<std::uint32_t> failing_packets;
  // USBD status those packets carry.
  std::int32_t packet_status;
  // Status the single callback must report.
  NTSTATUS status;
  // Byte count the callback must report.
  std::uint32_t count;
};

class VirtualBridgeIsoTest : public VirtualBridgeTransportTest,
                             public ::testing::WithParamInterface<IsoCase> {};

// Video setting 3 streams 80 packets of 3072 bytes, with a single callback per transfer. An
// underrun on packet 5 leaves 79 × 3072, and two not-accessed packets leave 78 × 3072, both still
// successful. A CRC error on packets 3 and 7 ends the count at packets 0 to 2, 3 × 3072, and
// becomes the status.
TEST_P(VirtualBridgeIsoTest, CountsThePacketsUpToTheFirstFailure) {
  const IsoCase& c = GetParam();
  Started();
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideoEntry, 3), STATUS_SUCCESS);
  bridge_->streams().AttachSource(kVideoEndpoint, std::make_unique<sim::CounterSource>());
  if (!c.failing_packets.empty()) {
    bridge_->faults().FailIsoPackets(kVideoEndpoint, c.failing_packets, c.packet_status);
  }
  Forget();
  StreamTransfer transfer(80 * 3072);
  ASSERT_EQ(Stream(kVideoEntry, transfer), STATUS_PENDING);
  EXPECT_EQ(transfer.calls, 1);
  EXPECT_EQ(transfer.status, c.status);
  EXPECT_EQ(transfer.count, c.count);
  EXPECT_EQ(Trace().at(0), "iso ep=0x82 packets=80x3072");
}

INSTANTIATE_TEST_SUITE_P(Packets, VirtualBridgeIsoTest,
                         ::testing::Values(IsoCase{"AllPackets", {}, 0, STATUS_SUCCESS, 80 * 3072},
                                           IsoCase{"UnderrunCountsItsLength",
                                                   {5},
                                                   usbstack::kUsbdStatusDataUnderrun,
                                                   STATUS_SUCCESS,
                                                   79 * 3072},
                                           IsoCase{"NotAccessedIsAccepted",
                                                   {0, 1},
                                                   usbstack::kUsbdStatusIsoNotAccessedByHw,
                                                   STATUS_SUCCESS,
                                                   78 * 3072},
                                           IsoCase{"FirstFailingPacketEndsTheCount",
                                                   {3, 7},
                                                   usbstack::kUsbdStatusCrc,
                                                   usbstack::kUsbdStatusCrc,
                                                   3 * 3072}),
                         [](const ::testing::TestParamInfo<IsoCase>& param) {
                           return param.param.name;
                         });

// A seventh interface, number 7, with a control endpoint becomes entry 6. Streaming on it returns
// STATUS_UNSUCCESSFUL without a request, yet the callback still runs once with that status and the
// full 64-byte buffer length.
TEST_F(VirtualBridgeTransportTest, ControlPipeCallsBackOnceWithoutARequest) {
  sim::BoardDescription board = sim::DefaultBoard();
  sim::InterfaceLayout control;
  control.number = 7;
  control.settings.push_back({0, {sim::EndpointLayout{0x09, usbstack::PipeType::kControl, 64}}});
  board.configurations[0].interfaces.push_back(control);
  Started(board);
  ASSERT_EQ(transport_->GetPipeInformation(InterfaceEntry{6}, 0)->pipe_type,
            usbstack::PipeType::kControl);
  StreamTransfer transfer(64);
  EXPECT_EQ(Stream(InterfaceEntry{6}, transfer), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transfer.calls, 1);
  EXPECT_EQ(transfer.status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transfer.count, 64u);
  EXPECT_TRUE(Trace().empty());
}

// ---------------------------------------------------------------------------------------------
// Removal

// Every kind of synchronous request the transport and the channel send.
std::vector<NTSTATUS> EveryRequest(UsbTransport& transport, ControlChannel& channel) {
  // Runs seven synchronous requests in a fixed order and returns their statuses in that order:
  // register write and read, GPIO write and read, an I2C write-then-read, a setting selection and
  // a bulk read.
  std::array<std::uint8_t, 4> value = {0x68, 0, 0, 0};
  std::array<std::uint8_t, 512> bulk{};
  Bytes write = I2cDescriptor(0, 0x44, {0x00, 0x08}, {0x00, 0x00, 0x00, 0x13});
  Bytes read = I2cDescriptor(0, 0x44, {0x00, 0x08}, {0, 0, 0, 0});
  return {channel.WriteHostRegister(0x074, value),
          channel.ReadHostRegister(0x000, value),
          channel.WriteGpio(0x0000000F, value, false),
          channel.ReadGpio(0x0000000F, value, false),
          channel.I2cTransfer(write, read),
          channel.SelectAlternateSetting(kVideoEntry, 3),
          transport.BulkTransferSync(0, kVbiEntry, bulk)};
}

// After MarkGone, register and GPIO requests return STATUS_DEVICE_NOT_CONNECTED. A stream
// submission returns it at once and never calls back.
TEST_F(VirtualBridgeTransportTest, AfterSurpriseRemovalRequestsFailWithoutReachingTheDevice) {
  Started();
  transport_->MarkGone();
  std::array<std::uint8_t, 4> levels{};
  EXPECT_EQ(channel_->WriteGpio(0x0000000F, levels, false), STATUS_DEVICE_NOT_CONNECTED);
  std::array<std::uint8_t, 4> value{};
  EXPECT_EQ(channel_->ReadHostRegister(0x000, value), STATUS_DEVICE_NOT_CONNECTED);
  StreamTransfer transfer(512);
  EXPECT_EQ(Stream(kVbiEntry, transfer), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(transfer.calls, 0);
  EXPECT_TRUE(Trace().empty());
}

// After an unplug, the first GPIO write still reaches the bridge and fails, which marks the
// transport gone. Every later request kind then fails with STATUS_DEVICE_NOT_CONNECTED without
// reaching the bridge.
TEST_F(VirtualBridgeTransportTest, UnpluggedDeviceIsFoundOutOnceThenLeftAlone) {
  Started();
  bridge_->Unplug();
  Forget();
  std::array<std::uint8_t, 4> levels{};
  EXPECT_EQ(channel_->WriteGpio(0x0000000F, levels, false), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(transport_->IsGone());
  EXPECT_EQ(Trace(), (Lines{"gpio.w dir=0x0000000F val=0x00000000 -> " +
                            Status(STATUS_DEVICE_NOT_CONNECTED)}));
  Forget();
  for (const NTSTATUS status : EveryRequest(*transport_, *channel_)) {
    EXPECT_EQ(status, STATUS_DEVICE_NOT_CONNECTED);
  }
  EXPECT_TRUE(Trace().empty());
}

// First counts the bridge requests of a healthy start plus one round of every request kind. Each n
// from 0 upward then makes the device vanish after n requests; at n = 0 even the device descriptor
// read fails.
TEST_F(VirtualBridgeTransportTest, DeviceGoneAtEveryRequestOfAStart) {
  // Requests of a start and a round of every request kind on a healthy bridge.
  Plug();
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  EveryRequest(*transport_, *channel_);
  const std::uint64_t requests = bridge_->faults().requests();

  for (std::uint64_t n = 0; n < requests; ++n) {
    Plug();
    bridge_->faults().DeviceGoneAfter(n);
    transport_->Start();
    EveryRequest(*transport_, *channel_);
    EXPECT_TRUE(transport_->IsGone()) << "request " << n;
    // Once a request has found the device gone, nothing but a port check reaches it.
    const Lines trace = Trace();
    // Finds the first request that met the gone device; every line after it must be a port status
    // check.
    const auto gone = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
      return line.ends_with("-> " + Status(STATUS_DEVICE_NOT_CONNECTED));
    });
    ASSERT_NE(gone, trace.end()) << "request " << n << "\n" << bridge_->trace().Text();
    for (auto line = gone + 1; line != trace.end(); ++line) {
      EXPECT_TRUE(line->starts_with("port-status")) << "request " << n << ": " << *line;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Allocation failures

TEST_F(VirtualBridgeTransportTest, EveryAllocationFailureIsCleanAndLeavesNothingBehind) {
  // Fails the nth allocation for n = 1, 2, and so on, during a start and one round of every
  // request. Each status must be success, insufficient resources or unsuccessful, and both pools
  // must return to their baselines.
  const std::size_t driver = Pool::Outstanding(kDriverPoolTag);
  const std::size_t library = Pool::Outstanding(usbstack::kUsbdPoolTag);
  for (std::uint64_t n = 1;; ++n) {
    Plug();
    Pool::ResetFaults();
    Pool::FailNth(n);
    std::vector<NTSTATUS> statuses = {transport_->Start()};
    for (const NTSTATUS status : EveryRequest(*transport_, *channel_)) statuses.push_back(status);
    // Read before the counters are reset: the number of allocations this round made.
    const std::uint64_t attempts = Pool::Attempts();
    Pool::ResetFaults();
    for (const NTSTATUS status : statuses) {
      EXPECT_TRUE(NT_SUCCESS(status) || status == STATUS_INSUFFICIENT_RESOURCES ||
                  status == STATUS_UNSUCCESSFUL)
          << "allocation " << n << ": " << Status(status);
    }
    // The channel goes first because it was built on the transport.
    channel_.reset();
    transport_.reset();
    EXPECT_EQ(Pool::Outstanding(kDriverPoolTag), driver) << "allocation " << n;
    EXPECT_EQ(Pool::Outstanding(usbstack::kUsbdPoolTag), library) << "allocation " << n;
    // Once n exceeds the round's allocation count nothing failed, so every status must be success
    // and the loop ends. Any earlier n must produce at least one STATUS_INSUFFICIENT_RESOURCES.
    if (n > attempts) {
      for (const NTSTATUS status : statuses) EXPECT_EQ(status, STATUS_SUCCESS);
      break;
    }
    EXPECT_NE(std::count(statuses.begin(), statuses.end(), STATUS_INSUFFICIENT_RESOURCES), 0)
        << "allocation " << n;
  }
}

}  // namespace
}  // namespace tvb::testing

// UsbTransport on the scripted fake device: start, configuration, alternate settings,
// synchronous submission with time-out and recovery, vendor retries, removal, serial number.
#include "usb/usb_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/irql.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/system_thread.h"
#include "platform/usbstack/usbd_configuration.h"
#include "tests/usb/transport_fixture.h"

namespace tvb::testing {
namespace {

using usbstack::PipeType;
using usbstack::Urb;
using usbstack::UrbFunction;
using Kind = FakeUsbDevice::Reply::Kind;
using Trace = std::vector<std::string>;

// Test names from the cases' own names.
struct CaseName {
  // Gives each parameterised case the name stored in its own name field, so a case is reported as,
  // say, ".../descriptors" rather than by its index; the name must therefore be a valid test-name
  // identifier.
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

// Builds the vendor request used by the retry, time-out and removal tests: request 13, value
// 0x000F, index 0, 4 bytes, with the boolean flag set, read into the caller's buffer, which must
// hold at least 4 bytes. On the fake device it shows up as the trace line "vendor 13 0x000f 0x0000
// 4".
VendorRequest ReadStrap(std::uint8_t* buffer) {
  return VendorRequest{13, 0x000F, 0x0000, 4, true, buffer};
}

// Returns a script that leaves each request of the given function pending until the transport
// cancels it. Any other request returns nullopt and so gets the fake device's default answer; the
// time-out tests rely on this to run the full wait.
FakeUsbDevice::Script PendForeverOn(UrbFunction function) {
  return [function](const FakeUsbDevice::Request& request,
                    std::size_t) -> std::optional<FakeUsbDevice::Reply> {
    if (request.urb.header.function != function) return std::nullopt;
    return FakeUsbDevice::Reply{Kind::kPendUntilCancelled, STATUS_SUCCESS};
  };
}

// ---------------------------------------------------------------------------------------------
// Start and stop

class UsbTransportStartTest : public TransportFixture {};

// Before Start the revision word reads 255. Start then reads the 18-byte device descriptor and the
// configuration with a first read of 272 bytes before it selects configuration 0. Afterwards the
// revision holds the value given to Make, and pipe 2 of kBulkPair is the isochronous endpoint 0x83
// of interface 1, setting 0.
TEST_F(UsbTransportStartTest, ReadsDescriptorsThenSelectsConfigurationZero) {
  Make(0x0100);
  EXPECT_EQ(transport_->RevisionWord().value(), 255);
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(),
            (Trace{"descriptor 1/0 18", "descriptor 2/0 272", "select-configuration"}));
  EXPECT_TRUE(transport_->Initialized());
  EXPECT_EQ(transport_->RevisionWord().value(), 0x0100);
  EXPECT_EQ(transport_->VendorId(), 0x1D19);
  EXPECT_EQ(transport_->ProductId(), 0x6109);
  EXPECT_EQ(transport_->ConfigurationIndex(), 0u);
  const auto pipe = transport_->GetPipeInformation(kBulkPair, 2);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(pipe->pipe_type, PipeType::kIsochronous);
  EXPECT_EQ(pipe->pipe_handle, PipeHandleFor(1, 0, 0x83));
}

// Settings 3 to 20 of interface 2, each with one isochronous endpoint 0x84, push the configuration
// past 272 bytes. The second read is the total rounded up to a multiple of 8: a total of 1013
// would be read again as (1013 + 7) / 8 * 8 = 1016.
TEST_F(UsbTransportStartTest, ConfigurationLongerThanTheFirstReadIsReadAgainRoundedUpTo8) {
  DeviceLayout layout = BridgeLayout(0x0100);
  for (std::uint8_t alternate = 3; alternate < 21; ++alternate) {
    layout.configurations[0].push_back({2, alternate, {{0x84, PipeType::kIsochronous, 1024}}});
  }
  const std::size_t total = ConfigurationDescriptorBytes(1, layout.configurations[0]).size();
  // These two guards make sure the layout really exceeds the first read and is not already a
  // multiple of 8, so that the rounding is actually exercised.
  ASSERT_GT(total, 272u);
  ASSERT_NE(total % 8, 0u);
  Make(0x0100, 0, layout);
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(), (Trace{"descriptor 1/0 18", "descriptor 2/0 272",
                                     "descriptor 2/0 " + std::to_string((total + 7) / 8 * 8),
                                     "select-configuration"}));
  // The whole descriptor was kept: the last alternate setting can be selected.
  EXPECT_EQ(transport_->SelectAlternateSetting(kVideo, 20), STATUS_SUCCESS);
}

// With three configurations, each one is read at 272 bytes in index order 0, 1, 2 before the
// selection, and the selection still takes index 0.
TEST_F(UsbTransportStartTest, EveryConfigurationIsRead) {
  Make(0x0100, 0, BridgeLayout(0x0100, 3));
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(),
            (Trace{"descriptor 1/0 18", "descriptor 2/0 272", "descriptor 2/1 272",
                   "descriptor 2/2 272", "select-configuration"}));
}

// The trace is expected to be empty after the second Start, so a start while initialized sends no
// request at all and still reports success.
TEST_F(UsbTransportStartTest, IsIdempotentWhileInitialized) {
  Started();
  EXPECT_EQ(transport_->Start(), STATUS_SUCCESS);
  EXPECT_TRUE(device_->Trace().empty());
}

// One step of the start to fail: the URB function the fake device refuses, and the status it
// refuses it with.
struct StartFailure {
  const char* name;
  UrbFunction function;
  NTSTATUS status;
};

class UsbTransportStartFailureTest : public TransportFixture,
                                     public ::testing::WithParamInterface<StartFailure> {};

// Start reports STATUS_INSUFFICIENT_RESOURCES whichever step fails and with whatever status, stays
// uninitialized and exposes no pipe. Clearing the script then lets the same object start, so a
// failed attempt must not leave state that blocks a later one.
TEST_P(UsbTransportStartFailureTest, FailsWithInsufficientResources) {
  Make();
  Fail(GetParam().function, GetParam().status);
  EXPECT_EQ(transport_->Start(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_FALSE(transport_->Initialized());
  EXPECT_FALSE(transport_->GetPipeInformation(kBulkPair, 0).has_value());
  // Nothing is left half-done: a start on a healthy device succeeds.
  device_->SetScript(nullptr);
  EXPECT_EQ(transport_->Start(), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UsbTransportStartFailureTest,
    ::testing::Values(
        StartFailure{"descriptors", UrbFunction::kGetDescriptorFromDevice, STATUS_UNSUCCESSFUL},
        StartFailure{"selection", UrbFunction::kSelectConfiguration, STATUS_DEVICE_DATA_ERROR}),
    CaseName());

// Stop returns the transport to its state before Start: the revision reads 255, no pipe exists,
// and selecting a setting is refused. The restart then reads both descriptors again, which gives
// two descriptor requests: the device and the single configuration.
TEST_F(UsbTransportStartTest, StopForgetsDescriptorsAndTheNextStartReadsThemAgain) {
  Started();
  transport_->Stop();
  EXPECT_FALSE(transport_->Initialized());
  EXPECT_EQ(transport_->RevisionWord().value(), 255);
  EXPECT_FALSE(transport_->GetPipeInformation(kBulkPair, 0).has_value());
  EXPECT_EQ(transport_->SelectAlternateSetting(kVideo, 1), STATUS_UNSUCCESSFUL);
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->Count(UrbFunction::kGetDescriptorFromDevice), 2u);
  EXPECT_TRUE(transport_->GetPipeInformation(kBulkPair, 0).has_value());
}

// Outstanding pool bytes under the driver tag and the USBD library tag are recorded first.
// Destroying the transport after a start and an alternate selection must bring both back to these
// baselines.
TEST_F(UsbTransportStartTest, LeavesNoPoolMemoryBehind) {
  const std::size_t driver = Pool::Outstanding(kDriverPoolTag);
  const std::size_t library = Pool::Outstanding(usbstack::kUsbdPoolTag);
  Started();
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideo, 2), STATUS_SUCCESS);
  transport_.reset();
  EXPECT_EQ(Pool::Outstanding(kDriverPoolTag), driver);
  EXPECT_EQ(Pool::Outstanding(usbstack::kUsbdPoolTag), library);
}

// A successful start first counts its pool allocations. Then, for each n from 1 to that count, a
// fresh transport fails exactly the nth one; with 5 allocations, five transports are built. Each
// failed start must give one of two statuses, a retry must succeed, and destruction must leave no
// driver-pool bytes behind.
TEST_F(UsbTransportStartTest, EveryAllocationFailureFailsCleanly) {
  const std::size_t driver = Pool::Outstanding(kDriverPoolTag);
  Pool::ResetFaults();
  Started();
  const std::uint64_t attempts = Pool::Attempts();
  ASSERT_GT(attempts, 0u);
  for (std::uint64_t n = 1; n <= attempts; ++n) {
    Make();
    // The fault counters are cleared before FailNth so that n is counted from this start's first
    // allocation.
    Pool::ResetFaults();
    Pool::FailNth(n);
    const NTSTATUS status = transport_->Start();
    Pool::ResetFaults();
    EXPECT_TRUE(status == STATUS_INSUFFICIENT_RESOURCES || status == STATUS_UNSUCCESSFUL)
        << "allocation " << n << ": " << NtStatusName(status);
    EXPECT_EQ(transport_->Start(), STATUS_SUCCESS) << "allocation " << n;
    transport_.reset();
    EXPECT_EQ(Pool::Outstanding(kDriverPoolTag), driver) << "allocation " << n;
  }
}

// ---------------------------------------------------------------------------------------------
// Configuration and alternate settings

class UsbTransportConfigurationTest : public TransportFixture,
                                      public ::testing::WithParamInterface<std::uint16_t> {};

// Interface numbers start at 0 for revision 0 and at 1 otherwise, and all four interfaces are
// selected at setting 0. kVideo is the second entry: with bcd 0x0100, setting 1 on it shows as
// "select-interface 2/1".
TEST_P(UsbTransportConfigurationTest, InterfaceEntriesAreNumberedByRevision) {
  const std::uint16_t bcd = GetParam();
  const std::uint8_t first = bcd == 0 ? 0 : 1;
  Make(bcd);
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
  const Urb& select = requests.back().urb;
  ASSERT_EQ(select.header.function, UrbFunction::kSelectConfiguration);
  ASSERT_EQ(select.interfaces.size(), 4u);
  for (std::uint8_t k = 0; k < 4; ++k) {
    EXPECT_EQ(select.interfaces[k].interface_number, first + k);
    EXPECT_EQ(select.interfaces[k].alternate_setting, 0);
  }
  device_->ClearRequests();
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideo, 1), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(), (Trace{"select-interface " + std::to_string(first + 1) + "/1"}));
}

// Revision 0 and revision 0x0100, the two numbering rules.
INSTANTIATE_TEST_SUITE_P(Revisions, UsbTransportConfigurationTest,
                         ::testing::Values(std::uint16_t{0}, std::uint16_t{0x0100}));

// Index 7 lies beyond the single configuration, so index 0 is selected and recorded. Byte 5 of the
// descriptor that is sent, bConfigurationValue, is 1.
TEST_F(UsbTransportConfigurationTest, IndexBeyondTheConfigurationsSelectsZero) {
  Started();
  ASSERT_EQ(transport_->SelectConfiguration(7), STATUS_SUCCESS);
  EXPECT_EQ(transport_->ConfigurationIndex(), 0u);
  const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].urb.configuration_descriptor[5], 1);  // bConfigurationValue of 0
}

// With two configurations, index 1 is sent with bConfigurationValue 2 and is remembered. After
// Stop, the next Start selects index 1 again rather than 0.
TEST_F(UsbTransportConfigurationTest, SecondConfigurationIsRecorded) {
  Make(0x0100, 0, BridgeLayout(0x0100, 2));
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  ASSERT_EQ(transport_->SelectConfiguration(1), STATUS_SUCCESS);
  EXPECT_EQ(transport_->ConfigurationIndex(), 1u);
  // A return to full power selects it again.
  transport_->Stop();
  device_->ClearRequests();
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  EXPECT_EQ(device_->Requests().back().urb.configuration_descriptor[5], 2);
}

// A refused select-configuration returns the device's status and keeps the pipes of the earlier
// selection.
TEST_F(UsbTransportConfigurationTest, RefusedSelectionKeepsTheInterfaces) {
  Started();
  Fail(UrbFunction::kSelectConfiguration, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transport_->SelectConfiguration(0), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(transport_->GetPipeInformation(kBulkPair, 0).has_value());
}

// Selecting setting 2 of kVideo sends one select-interface URB on the configuration handle the
// fake device returned, 0xC0000. Its lengths are checked as fixed parts plus one 24-byte pipe
// entry. The stored pipe then has the setting's 3072-byte packet size and a handle for interface
// 2, setting 2, endpoint 0x84.
TEST_F(UsbTransportConfigurationTest, SelectsAnAlternateSettingAndKeepsItsPipes) {
  Started();
  ASSERT_EQ(transport_->SelectAlternateSetting(kVideo, 2), STATUS_SUCCESS);
  const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const Urb& urb = requests[0].urb;
  EXPECT_EQ(urb.header.length, 56 + 24);
  EXPECT_EQ(urb.configuration_handle, 0xC0000u);
  ASSERT_EQ(urb.interfaces.size(), 1u);
  EXPECT_EQ(urb.interfaces[0].length, 24 + 24);
  EXPECT_EQ(urb.interfaces[0].interface_number, 2);
  EXPECT_EQ(urb.interfaces[0].alternate_setting, 2);

  const auto pipe = transport_->GetPipeInformation(kVideo, 0);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(pipe->maximum_packet_size, 3072);
  EXPECT_EQ(pipe->pipe_handle, PipeHandleFor(2, 2, 0x84));
}

// An entry and setting that the stored descriptor settles without asking the device, with the
// expected status.
struct AlternateCase {
  const char* name;
  std::uint32_t entry;
  std::uint8_t setting;
  NTSTATUS expected;
};

class UsbTransportAlternateTest : public TransportFixture,
                                  public ::testing::WithParamInterface<AlternateCase> {};

// Every case is decided from the stored configuration, so the trace stays empty whatever the
// result.
TEST_P(UsbTransportAlternateTest, DecidesWithoutARequest) {
  Started();
  EXPECT_EQ(
      transport_->SelectAlternateSetting(InterfaceEntry{GetParam().entry}, GetParam().setting),
      GetParam().expected);
  EXPECT_TRUE(device_->Trace().empty());
}

// kEntryTransport has no setting 1: setting 0 is accepted and setting 2 refused. kEntryVideo has
// no setting 5, and entry 4 lies past the four interfaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbTransportAlternateTest,
    ::testing::Values(
        AlternateCase{"SettingZeroWithoutSettingOne", kEntryTransport, 0, STATUS_SUCCESS},
        AlternateCase{"SettingTwoWithoutSettingOne", kEntryTransport, 2, STATUS_UNSUCCESSFUL},
        AlternateCase{"SettingNotInTheConfiguration", kEntryVideo, 5, STATUS_UNSUCCESSFUL},
        AlternateCase{"EntryBeyondTheInterfaces", 4, 0, STATUS_UNSUCCESSFUL}),
    CaseName());

// After a refused select-interface, kVideo keeps its setting-0 pipe, whose maximum packet size is
// 0.
TEST_F(UsbTransportAlternateTest, RefusedSelectionKeepsThePreviousPipes) {
  Started();
  Fail(UrbFunction::kSelectInterface, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transport_->SelectAlternateSetting(kVideo, 2), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transport_->GetPipeInformation(kVideo, 0)->maximum_packet_size, 0);
}

// ---------------------------------------------------------------------------------------------
// Time-out

class UsbTransportTimeoutTest : public TransportFixture {};

// With the single-attempt tuner type, one vendor request hangs. The transport waits exactly five
// seconds of simulated time, cancels it, returns STATUS_IO_TIMEOUT and leaves an error pending for
// the next transfer to recover from.
TEST_F(UsbTransportTimeoutTest, RequestPendingPastFiveSecondsIsCancelledAndTimesOut) {
  Started(0x0100, UsbTransport::kSingleAttemptTunerType);
  device_->SetScript(PendForeverOn(UrbFunction::kVendorDevice));
  std::array<std::uint8_t, 4> data{};
  const std::int64_t start = Clock::Now();
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_IO_TIMEOUT);
  EXPECT_EQ(Clock::Now() - start, 5 * kTicksPerSecond);
  EXPECT_TRUE(transport_->ErrorPending());

  // The next bulk transfer first checks pipes 0 and 1 of entry 0.
  device_->SetScript(nullptr);
  device_->ClearRequests();
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(), (Trace{"status 0x81", "status 0x82", "bulk 0x85"}));
  // The recovery before that transfer clears the pending error.
  EXPECT_FALSE(transport_->ErrorPending());
}

// A helper thread waits until the request is pending, lets 4900 ms pass and completes it. The
// request must return success at exactly 4900 ms, after one attempt, with the fake device's data
// in the buffer and no error pending.
TEST_F(UsbTransportTimeoutTest, RequestCompletedWithinTheLimitSucceeds) {
  Started();
  device_->SetScript([](const FakeUsbDevice::Request& request,
                        std::size_t) -> std::optional<FakeUsbDevice::Reply> {
    if (request.urb.header.function != UrbFunction::kVendorDevice) return std::nullopt;
    return FakeUsbDevice::Reply{Kind::kPend, STATUS_SUCCESS};
  });
  SystemThread completer([this] {
    device_->WaitPending();
    Clock::Delay(Timeout::RelativeMs(4900));
    device_->CompletePending(STATUS_SUCCESS);
  });
  std::array<std::uint8_t, 4> data{};
  const std::int64_t start = Clock::Now();
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_SUCCESS);
  EXPECT_EQ(Clock::Now() - start, 4900 * kTicksPerMs);
  EXPECT_EQ(data[0], 0xA5);
  EXPECT_FALSE(transport_->ErrorPending());
  EXPECT_EQ(device_->Count(UrbFunction::kVendorDevice), 1u);
}

// ---------------------------------------------------------------------------------------------
// Vendor requests

struct RetryCase {
  // Tuner type passed at start, which picks the retry policy.
  std::uint32_t tuner_type;
  // Number of vendor URBs the device is expected to see for one SendVendorRequest.
  std::size_t attempts;
};

class UsbTransportRetryTest : public TransportFixture,
                              public ::testing::WithParamInterface<RetryCase> {};

// Every attempt is refused with STATUS_UNSUCCESSFUL, and that status is returned after the last
// attempt. Tuner type 26 sends once; types 0, 25 and 40 send four times.
TEST_P(UsbTransportRetryTest, FailingVendorRequestIsSentByThePolicy) {
  Started(0x0100, GetParam().tuner_type);
  Fail(UrbFunction::kVendorDevice, STATUS_UNSUCCESSFUL);
  std::array<std::uint8_t, 4> data{};
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(device_->Count(UrbFunction::kVendorDevice), GetParam().attempts);
  // Vendor failures alone never call for recovery.
  EXPECT_FALSE(transport_->ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(TunerTypes, UsbTransportRetryTest,
                         ::testing::Values(RetryCase{26, 1}, RetryCase{0, 4}, RetryCase{25, 4},
                                           RetryCase{40, 4}));

// Only request number 0 is refused; later ones get the default answer. So one retry follows and
// succeeds, which gives two identical trace lines.
TEST_F(UsbTransportRetryTest, StopsAtTheFirstSuccess) {
  Started();
  device_->SetScript(
      [](const FakeUsbDevice::Request&, std::size_t number) -> std::optional<FakeUsbDevice::Reply> {
        if (number == 0) return FakeUsbDevice::Reply{Kind::kComplete, STATUS_UNSUCCESSFUL};
        return std::nullopt;
      });
  std::array<std::uint8_t, 4> data{};
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(), (Trace{"vendor 13 0x000f 0x0000 4", "vendor 13 0x000f 0x0000 4"}));
}

// All four attempts hang and each waits its own five seconds before it is cancelled, 4 × 5 = 20
// seconds in all, and the result is the time-out.
TEST_F(UsbTransportRetryTest, EveryAttemptGetsTheFullTimeLimit) {
  Started();
  device_->SetScript(PendForeverOn(UrbFunction::kVendorDevice));
  std::array<std::uint8_t, 4> data{};
  const std::int64_t start = Clock::Now();
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_IO_TIMEOUT);
  EXPECT_EQ(Clock::Now() - start, 20 * kTicksPerSecond);
  EXPECT_EQ(device_->Count(UrbFunction::kVendorDevice), 4u);
}

// A pending error does not make a vendor request run the status checks first. The request is sent
// at once and the error stays pending for the next transfer.
TEST_F(UsbTransportRetryTest, VendorRequestsGoOutWithoutRecoveryAndLeaveTheErrorPending) {
  Started();
  LeaveErrorPending();
  std::array<std::uint8_t, 4> data{};
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(), (Trace{"vendor 13 0x000f 0x0000 4"}));
  EXPECT_TRUE(transport_->ErrorPending());
}

// The first pool allocation of the request fails, so STATUS_INSUFFICIENT_RESOURCES is returned
// before anything reaches the device.
TEST_F(UsbTransportRetryTest, AllocationFailureSendsNothing) {
  Started();
  Pool::ResetFaults();
  Pool::FailNth(1);
  std::array<std::uint8_t, 4> data{};
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_INSUFFICIENT_RESOURCES);
  Pool::ResetFaults();
  EXPECT_TRUE(device_->Trace().empty());
}

// ---------------------------------------------------------------------------------------------
// Recovery

struct RecoveryCase {
  // Case label, used as the test name.
  const char* name;
  // Function of the URB submitted with the error pending; it decides which checks run first.
  UrbFunction function;
  // The requests that fail, as the fake device's trace lines.
  std::vector<std::string> failing;
  // Status SubmitUrb must return.
  NTSTATUS expected;
  // Exact sequence of trace lines the fake device must record, recovery steps included.
  Trace trace;
  // Whether the error must still be pending afterwards.
  bool still_pending;
};

class UsbTransportRecoveryTest : public TransportFixture,
                                 public ::testing::WithParamInterface<RecoveryCase> {};

// An error is left pending, and only the requests whose trace line appears in the case's list are
// refused. A URB of the case's function is then submitted on the handle for interface 3, setting
// 0, endpoint 0x85, and the result, trace and pending flag are compared.
TEST_P(UsbTransportRecoveryTest, RecoversBeforeSending) {
  const RecoveryCase& c = GetParam();
  Started();
  LeaveErrorPending();
  const std::vector<std::string> failing = c.failing;
  device_->SetScript([failing](const FakeUsbDevice::Request& request,
                               std::size_t) -> std::optional<FakeUsbDevice::Reply> {
    const std::string line = FakeUsbDevice::Describe(request);
    if (std::find(failing.begin(), failing.end(), line) == failing.end()) return std::nullopt;
    return FakeUsbDevice::Reply{Kind::kComplete, STATUS_UNSUCCESSFUL};
  });
  Urb urb;
  urb.header.function = c.function;
  urb.pipe_handle = PipeHandleFor(3, 0, 0x85);
  EXPECT_EQ(transport_->SubmitUrb(urb), c.expected);
  EXPECT_EQ(device_->Trace(), c.trace);
  EXPECT_EQ(transport_->ErrorPending(), c.still_pending);
}

// Bulk checks pipes 0x81 and 0x82, isochronous checks 0x83 only, and control checks the port. A
// failed status leads to an abort and a reset of that pipe, and a failed reset leads to a port
// check. The transfer is withheld with STATUS_DEVICE_DATA_ERROR, leaving the error pending, only
// when that port check also fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbTransportRecoveryTest,
    ::testing::Values(
        RecoveryCase{"BulkChecksPipesZeroAndOne",
                     UrbFunction::kBulkOrInterruptTransfer,
                     {},
                     STATUS_SUCCESS,
                     {"status 0x81", "status 0x82", "bulk 0x85"},
                     false},
        RecoveryCase{"BulkResetsAPipeWhoseStatusFails",
                     UrbFunction::kBulkOrInterruptTransfer,
                     {"status 0x81"},
                     STATUS_SUCCESS,
                     {"status 0x81", "abort 0x81", "reset 0x81", "status 0x82", "bulk 0x85"},
                     false},
        RecoveryCase{"IsochronousChecksPipeTwoOnly",
                     UrbFunction::kIsochTransfer,
                     {"status 0x83"},
                     STATUS_SUCCESS,
                     {"status 0x83", "abort 0x83", "reset 0x83", "isoch 0x85"},
                     false},
        RecoveryCase{"ControlTransferChecksThePort",
                     UrbFunction::kControlTransfer,
                     {},
                     STATUS_SUCCESS,
                     {"port-status", "control"},
                     false},
        RecoveryCase{"FailedResetAndPortGiveDataErrorWithoutSending",
                     UrbFunction::kBulkOrInterruptTransfer,
                     {"status 0x82", "reset 0x82", "port-status"},
                     STATUS_DEVICE_DATA_ERROR,
                     {"status 0x81", "status 0x82", "abort 0x82", "reset 0x82", "port-status"},
                     true},
        RecoveryCase{
            "FailedResetWithAHealthyPortStillSends",
            UrbFunction::kBulkOrInterruptTransfer,
            {"status 0x82", "reset 0x82"},
            STATUS_SUCCESS,
            {"status 0x81", "status 0x82", "abort 0x82", "reset 0x82", "port-status", "bulk 0x85"},
            false}),
    CaseName());

// Endpoint 0x82 reports a halt even though its status read succeeds, so recovery still aborts and
// resets it. GetEndpointStatus on its own returns success for the same halted endpoint.
TEST_F(UsbTransportRecoveryTest, HaltedEndpointIsResetThoughItsStatusWasRead) {
  Started();
  LeaveErrorPending();
  device_->halted_endpoints = {0x82};
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(),
            (Trace{"status 0x81", "status 0x82", "abort 0x82", "reset 0x82", "bulk 0x85"}));
  // For its other users the status request only reports whether it could be read.
  EXPECT_EQ(transport_->GetEndpointStatus(1, kBulkPair), STATUS_SUCCESS);
}

// The first status read answers STATUS_NO_SUCH_DEVICE, which marks the transport gone. After that
// only the port status is still sent, and the bulk transfer is refused with
// STATUS_DEVICE_DATA_ERROR.
TEST_F(UsbTransportRecoveryTest, RecoveryThatFindsTheDeviceGoneMarksIt) {
  Started();
  LeaveErrorPending();
  device_->SetScript([](const FakeUsbDevice::Request& request,
                        std::size_t) -> std::optional<FakeUsbDevice::Reply> {
    if (request.urb.header.function == UrbFunction::kGetStatusFromEndpoint ||
        request.urb.header.function == UrbFunction::kSyncResetPipeAndClearStall) {
      return FakeUsbDevice::Reply{Kind::kComplete, STATUS_NO_SUCH_DEVICE};
    }
    return std::nullopt;
  });
  std::array<std::uint8_t, 512> buffer{};
  // From the first answer on the device is gone: the other recovery requests fail without
  // reaching it, the port still answers, and the transfer proper refuses the transfer.
  EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), STATUS_DEVICE_DATA_ERROR);
  EXPECT_TRUE(transport_->IsGone());
  EXPECT_EQ(device_->Trace(), (Trace{"status 0x81", "port-status"}));
}

struct PortCase {
  // Port status word the fake device reports.
  std::uint32_t port_status;
  // Whether CheckPort must follow the status read with a port reset.
  bool reset;
};

class UsbTransportPortTest : public TransportFixture,
                             public ::testing::WithParamInterface<PortCase> {};

// CheckPort returns success in each state; only 0x2, connected but not enabled, is followed by a
// port reset.
TEST_P(UsbTransportPortTest, ResetsOnlyAConnectedPortThatIsNotEnabled) {
  Started();
  device_->port_status = GetParam().port_status;
  EXPECT_EQ(transport_->CheckPort(), STATUS_SUCCESS);
  const Trace expected =
      GetParam().reset ? Trace{"port-status", "port-reset"} : Trace{"port-status"};
  EXPECT_EQ(device_->Trace(), expected);
}

INSTANTIATE_TEST_SUITE_P(PortStates, UsbTransportPortTest,
                         ::testing::Values(PortCase{0x3, false}, PortCase{0x2, true},
                                           PortCase{0x1, false}, PortCase{0x0, false}));

// URB submissions pass, but every other ioctl, the port requests among them, is refused. The
// failed status read is returned and no reset is tried.
TEST_F(UsbTransportPortTest, FailedStatusOrResetIsReturned) {
  Started();
  device_->SetScript([](const FakeUsbDevice::Request& request,
                        std::size_t) -> std::optional<FakeUsbDevice::Reply> {
    if (request.ioctl == usbstack::kIoctlInternalUsbSubmitUrb) return std::nullopt;
    return FakeUsbDevice::Reply{Kind::kComplete, STATUS_UNSUCCESSFUL};
  });
  EXPECT_EQ(transport_->CheckPort(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(device_->Trace(), (Trace{"port-status"}));
}

// An allocation failure before the port status read returns STATUS_INSUFFICIENT_RESOURCES and
// sends nothing.
TEST_F(UsbTransportPortTest, AllocationFailureIsReported) {
  Started();
  Pool::ResetFaults();
  Pool::FailNth(1);
  EXPECT_EQ(transport_->CheckPort(), STATUS_INSUFFICIENT_RESOURCES);
  Pool::ResetFaults();
  EXPECT_TRUE(device_->Trace().empty());
}

// ---------------------------------------------------------------------------------------------
// Failures that mark the device, and the rules for requests afterwards

struct FailureCase {
  // Status the bulk transfer completes with.
  NTSTATUS status;
  // Whether that status must mark the transport gone.
  bool gone;
  // Whether it must leave an error pending.
  bool error_pending;
};

class UsbTransportFailureTest : public TransportFixture,
                                public ::testing::WithParamInterface<FailureCase> {};

// The bulk status is returned unchanged. STATUS_DEVICE_NOT_CONNECTED marks the transport gone and
// leaves an error pending, while STATUS_NO_SUCH_DEVICE marks it gone only. Data error and time-out
// leave only an error pending, and STATUS_UNSUCCESSFUL does neither.
TEST_P(UsbTransportFailureTest, MarksTheTransport) {
  Started();
  Fail(UrbFunction::kBulkOrInterruptTransfer, GetParam().status);
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), GetParam().status);
  EXPECT_EQ(transport_->IsGone(), GetParam().gone);
  EXPECT_EQ(transport_->ErrorPending(), GetParam().error_pending);
}

INSTANTIATE_TEST_SUITE_P(Statuses, UsbTransportFailureTest,
                         ::testing::Values(FailureCase{STATUS_DEVICE_NOT_CONNECTED, true, true},
                                           FailureCase{STATUS_NO_SUCH_DEVICE, true, false},
                                           FailureCase{STATUS_DEVICE_DATA_ERROR, false, true},
                                           FailureCase{STATUS_IO_TIMEOUT, false, true},
                                           FailureCase{STATUS_UNSUCCESSFUL, false, false}));

// Although the default tuner type retries four times, STATUS_DEVICE_NOT_CONNECTED ends the vendor
// request after one attempt. From then on no request reaches the device: URB, bulk and alternate
// selection return STATUS_DEVICE_NOT_CONNECTED, and the status, abort and reset primitives return
// STATUS_DEVICE_DATA_ERROR.
TEST_F(UsbTransportFailureTest, AfterRemovalNothingReachesTheStack) {
  Started();
  Fail(UrbFunction::kVendorDevice, STATUS_DEVICE_NOT_CONNECTED);
  std::array<std::uint8_t, 4> data{};
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(device_->Count(UrbFunction::kVendorDevice), 1u);
  ASSERT_TRUE(transport_->IsGone());
  device_->ClearRequests();

  std::array<std::uint8_t, 512> buffer{};
  Urb urb;
  urb.header.function = UrbFunction::kVendorDevice;
  EXPECT_EQ(transport_->SubmitUrb(urb), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(transport_->GetEndpointStatus(0, kTransport), STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(transport_->AbortPipe(0, kTransport), STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(transport_->ResetPipe(0, kTransport), STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(transport_->SelectAlternateSetting(kVideo, 1), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(device_->Trace().empty());
}

// MarkGone alone, with no failed request, is enough to refuse a vendor request without sending it.
TEST_F(UsbTransportFailureTest, SurpriseRemovalMarksTheTransportGone) {
  Started();
  transport_->MarkGone();
  std::array<std::uint8_t, 4> data{};
  EXPECT_EQ(transport_->SendVendorRequest(ReadStrap(data.data())), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(device_->Trace().empty());
}

// At dispatch level a synchronous bulk transfer is refused with STATUS_UNSUCCESSFUL before
// anything is sent. The scope restores the earlier level when it closes.
TEST_F(UsbTransportFailureTest, RequestsAbovePassiveLevelAreRefused) {
  Started();
  std::array<std::uint8_t, 512> buffer{};
  {
    IrqlScope raised(Irql::kDispatch);
    EXPECT_EQ(transport_->BulkTransferSync(0, kTransport, buffer), STATUS_UNSUCCESSFUL);
  }
  EXPECT_TRUE(device_->Trace().empty());
}

// Before Start there is no request packet to send a URB in, so SubmitUrb returns
// STATUS_INSUFFICIENT_RESOURCES and sends nothing.
TEST_F(UsbTransportFailureTest, RequestsBeforeStartHaveNoRequestPacket) {
  Make();
  Urb urb;
  urb.header.function = UrbFunction::kVendorDevice;
  EXPECT_EQ(transport_->SubmitUrb(urb), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_TRUE(device_->Trace().empty());
}

// Pipe 3 of kBulkPair, entry 9 and pipe 1 of kTransport do not exist, so all three are refused
// without a request. Pipe 2 of kBulkPair is endpoint 0x83, and each primitive sends one request to
// it.
TEST_F(UsbTransportFailureTest, RecoveryPrimitivesNeedAnExistingPipe) {
  Started();
  EXPECT_EQ(transport_->GetEndpointStatus(3, kBulkPair), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transport_->AbortPipe(0, InterfaceEntry{9}), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(transport_->ResetPipe(1, kTransport), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(device_->Trace().empty());

  EXPECT_EQ(transport_->GetEndpointStatus(2, kBulkPair), STATUS_SUCCESS);
  EXPECT_EQ(transport_->AbortPipe(2, kBulkPair), STATUS_SUCCESS);
  EXPECT_EQ(transport_->ResetPipe(2, kBulkPair), STATUS_SUCCESS);
  EXPECT_EQ(device_->Trace(), (Trace{"status 0x83", "abort 0x83", "reset 0x83"}));
}

// ---------------------------------------------------------------------------------------------
// Serial number and pipe information

class UsbTransportSerialTest : public TransportFixture {};

// String 3 is read in language 0x0409, first its 4-byte header and then its whole 26-byte length.
// The 24 body bytes after the 2-byte header are copied as UTF-16LE, so 'K' is followed by a zero
// byte, and serial[24] stays 0.
TEST_F(UsbTransportSerialTest, ReadsTheHeaderThenTheWholeStringAndCopiesItsBody) {
  Started();
  std::array<std::uint8_t, 32> serial{};
  std::uint32_t count = 0;
  ASSERT_EQ(transport_->ReadSerialNumber(serial, count), STATUS_SUCCESS);
  EXPECT_EQ(count, 24u);
  EXPECT_EQ(serial[0], 'K');
  EXPECT_EQ(serial[1], 0);
  EXPECT_EQ(serial[22], '9');
  EXPECT_EQ(serial[24], 0);
  const std::vector<FakeUsbDevice::Request> requests = device_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const FakeUsbDevice::Request& request : requests) {
    EXPECT_EQ(request.urb.descriptor_type, usbstack::kDescriptorString);
    EXPECT_EQ(request.urb.descriptor_index, 3);
    EXPECT_EQ(request.urb.language_id, 0x0409);
  }
  EXPECT_EQ(requests[0].urb.transfer_buffer_length, 4u);
  EXPECT_EQ(requests[1].urb.transfer_buffer_length, 26u);
}

// A 26-letter string has 52 body bytes, cut to the 32-byte buffer, which is 16 characters. The
// 16th letter, 'P', sits at byte 15 × 2 = 30.
TEST_F(UsbTransportSerialTest, LongStringIsCutAt32Bytes) {
  DeviceLayout layout = BridgeLayout(0x0100);
  layout.strings[3] = StringDescriptorBytes("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  Make(0x0100, 0, layout);
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  std::array<std::uint8_t, 32> serial{};
  std::uint32_t count = 0;
  ASSERT_EQ(transport_->ReadSerialNumber(serial, count), STATUS_SUCCESS);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(serial[30], 'P');
}

// A serial-number index of 0 is refused with STATUS_INSUFFICIENT_RESOURCES before any request, and
// count is reset from 7 to 0.
TEST_F(UsbTransportSerialTest, NoSerialNumberIndexFailsWithoutARequest) {
  DeviceLayout layout = BridgeLayout(0x0100);
  layout.serial_index = 0;
  Make(0x0100, 0, layout);
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  device_->ClearRequests();
  std::array<std::uint8_t, 32> serial{};
  std::uint32_t count = 7;
  EXPECT_EQ(transport_->ReadSerialNumber(serial, count), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(device_->Trace().empty());
}

// A descriptor whose length byte is 1, shorter than its own 2-byte header, gives
// STATUS_DEVICE_DATA_ERROR. Count is set to 0 and the buffer stays all zero.
TEST_F(UsbTransportSerialTest, StringShorterThanItsHeaderCopiesNothing) {
  DeviceLayout layout = BridgeLayout(0x0100);
  layout.strings[3] = {1, usbstack::kDescriptorString};
  Make(0x0100, 0, layout);
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  std::array<std::uint8_t, 32> serial{};
  std::uint32_t count = 7;
  EXPECT_EQ(transport_->ReadSerialNumber(serial, count), STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(serial, (std::array<std::uint8_t, 32>{}));
}

// No pipe exists before Start. Afterwards kBulkPair has pipes 0 to 2 but not 3, entry 4 has none,
// and pipe 0 of kTransport is bulk endpoint 0x85 with 512-byte packets.
TEST_F(UsbTransportSerialTest, PipeInformationOnlyForExistingPipes) {
  Make();
  EXPECT_FALSE(transport_->GetPipeInformation(kBulkPair, 0).has_value());
  ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
  EXPECT_TRUE(transport_->GetPipeInformation(kBulkPair, 2).has_value());
  EXPECT_FALSE(transport_->GetPipeInformation(kBulkPair, 3).has_value());
  EXPECT_FALSE(transport_->GetPipeInformation(InterfaceEntry{4}, 0).has_value());
  const auto pipe = transport_->GetPipeInformation(kTransport, 0);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(pipe->endpoint_address, 0x85);
  EXPECT_EQ(pipe->maximum_packet_size, 512);
  EXPECT_EQ(pipe->pipe_type, PipeType::kBulk);
}

}  // namespace
}  // namespace tvb::testing

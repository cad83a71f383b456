// A shipped board with a digital receiver, driven as a network provider drives it: its BDA
// tuner and receiver filters opened through their device interfaces, node properties set and
// read, change sets started and committed, and the receiver's capture pin run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bda/transport_ranges.h"
#include "platform/bda/bda_guids.h"
#include "platform/kernel/clock.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/pin_handle.h"
#include "platform/ks/stream_header.h"
#include "platform/ks/well_known_guids.h"
#include "tests/integration/shipped_tuner_board.h"

namespace tvb::testing {

class DigitalBoardTest : public ShippedTunerBoardTest {
 protected:
  // Node 0 is the RF tuner and node 1 the demodulator, the order in which the topology test
  // expects GetTopology to list the node types; frequency and bandwidth go to node 0, modulation
  // and lock state to node 1.
  static constexpr std::uint32_t kRfNode = 0;
  static constexpr std::uint32_t kDemodNode = 1;

  // This device's filters of `category`, in registration order.
  std::vector<ks::DeviceInterfaceInfo> Interfaces(const ks::Guid& category) {
    std::vector<ks::DeviceInterfaceInfo> own;
    for (ks::DeviceInterfaceInfo& info : client_.EnumerateInterfaces(category)) {
      // Disabled interfaces and those of other device instances are skipped, so counts and lookups
      // stay with the plugged device even when a second board of the same kind is present.
      if (info.enabled && info.device_instance == context().KsDevice->instance_id()) {
        // The enumerated vector is a temporary that lives for the whole loop, so its entries can
        // be moved out.
        own.push_back(std::move(info));
      }
    }
    return own;
  }

  std::unique_ptr<ks::FilterHandle> Open(const ks::Guid& category, const ks::Guid& reference) {
    std::unique_ptr<ks::FilterHandle> filter;
    for (const ks::DeviceInterfaceInfo& info : Interfaces(category)) {
      // The interface keeps its reference as text, so the GUID is compared in its string form.
      if (info.reference != reference.ToString()) continue;
      EXPECT_EQ(client_.OpenFilter(info.symbolic_link, &filter), STATUS_SUCCESS);
      return filter;
    }
    // The failure is non-fatal so the helper can still return; it returns null here, and callers
    // assert on that.
    ADD_FAILURE() << "no filter " << reference.ToString();
    return filter;
  }

  // Sends a method of the BDA change-sync set. A caller that does not want the returned size still
  // gets a local counter, so the filter always has somewhere to write it, e.g. GET_CHANGE_STATE
  // with no data reports 4 there.
  static NTSTATUS Method(ks::FilterHandle& filter, std::uint32_t id,
                         std::span<std::uint8_t> data = {}, std::size_t* returned = nullptr) {
    const std::vector<std::uint8_t> request =
        ks::RequestBytes(bda::KSMETHODSETID_BdaChangeSync, id, ks::KSMETHOD_TYPE_NONE);
    std::size_t bytes = 0;
    return filter.Method(request, data, returned != nullptr ? returned : &bytes);
  }

  static NTSTATUS SetNode(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                          std::uint32_t node, std::uint32_t value) {
    const std::vector<std::uint8_t> request =
        ks::NodeRequestBytes(set, id, ks::KSPROPERTY_TYPE_SET | ks::KSPROPERTY_TYPE_TOPOLOGY, node);
    std::vector<std::uint8_t> data(4);
    // The value goes out as 4 little-endian bytes, e.g. 549'250'000 as one 32-bit word.
    ks::StoreLe32(data, 0, value);
    std::size_t returned = 0;
    return filter.Property(request, data, &returned);
  }

  static NTSTATUS GetNode(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                          std::uint32_t node, std::uint32_t* value) {
    const std::vector<std::uint8_t> request =
        ks::NodeRequestBytes(set, id, ks::KSPROPERTY_TYPE_GET | ks::KSPROPERTY_TYPE_TOPOLOGY, node);
    std::vector<std::uint8_t> data(4);
    std::size_t returned = 0;
    const NTSTATUS status = filter.Property(request, data, &returned);
    *value = ks::LoadLe32(data, 0);
    return status;
  }

  static std::uint32_t Get(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                           std::uint32_t node) {
    std::uint32_t value = 0;
    // On failure this records a non-fatal failure and returns 0, so the test goes on.
    EXPECT_EQ(GetNode(filter, set, id, node, &value), STATUS_SUCCESS);
    return value;
  }

  // A change set with the frequency (Hz, multiplier 1) and, when given, the modulation and the
  // bandwidth (MHz).
  static NTSTATUS Tune(ks::FilterHandle& filter, std::uint32_t frequency,
                       std::optional<std::int32_t> modulation = std::nullopt,
                       std::optional<std::uint32_t> bandwidth_mhz = std::nullopt) {
    // The steps run in a fixed order: start, frequency, bandwidth, modulation, commit. The first
    // failing status is returned at once, and then no commit is sent, so the change set stays
    // open.
    NTSTATUS status = Method(filter, bda::KSMETHOD_BDA_START_CHANGES);
    if (!NT_SUCCESS(status)) return status;
    status = SetNode(filter, bda::KSPROPSETID_BdaFrequencyFilter,
                     bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY, kRfNode, frequency);
    if (!NT_SUCCESS(status)) return status;
    if (bandwidth_mhz) {
      status = SetNode(filter, bda::KSPROPSETID_BdaFrequencyFilter,
                       bda::KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, kRfNode, *bandwidth_mhz);
      if (!NT_SUCCESS(status)) return status;
    }
    if (modulation) {
      status = SetNode(filter, bda::KSPROPSETID_BdaDigitalDemodulator,
                       bda::KSPROPERTY_BDA_MODULATION_TYPE, kDemodNode,
                       static_cast<std::uint32_t>(*modulation));
      if (!NT_SUCCESS(status)) return status;
    }
    return Method(filter, bda::KSMETHOD_BDA_COMMIT_CHANGES);
  }

  static std::uint32_t Locked(ks::FilterHandle& filter) {
    return Get(filter, bda::KSPROPSETID_BdaSignalStats, bda::KSPROPERTY_BDA_SIGNAL_LOCKED,
               kDemodNode);
  }

  // Creates the receiver's capture pin with its one format, gives it `frames` buffers and runs
  // it.
  static void StartCapture(ks::FilterHandle& receiver, std::uint32_t frames,
                           std::unique_ptr<ks::PinHandle>* pin) {
    std::vector<std::uint8_t> format;
    const ks::DataRange ranges[] = {kCaptureRange};
    // Pin 1 is the receiver's capture pin. Intersecting kCaptureRange on it yields the single
    // format used to create that pin.
    ASSERT_EQ(receiver.IntersectDataRanges(1, ranges, &format), STATUS_SUCCESS);
    ASSERT_EQ(receiver.CreatePin(1, format, pin), STATUS_SUCCESS);
    // Buffers are queued while the pin is paused, so all of them are in place before it runs.
    ASSERT_EQ((*pin)->SetState(ks::PinState::kPause), STATUS_SUCCESS);
    for (std::uint32_t i = 0; i < frames; ++i) {
      ks::StreamBuffer buffer;
      ASSERT_EQ((*pin)->NewBuffer(&buffer), STATUS_SUCCESS);
      // Each buffer must have room for exactly one transport frame.
      ASSERT_EQ(buffer.data.size(), kTransportFrameSize);
      ASSERT_EQ((*pin)->Submit(std::move(buffer)), STATUS_SUCCESS);
    }
    // The ASSERTs above only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ((*pin)->SetState(ks::PinState::kRun), STATUS_SUCCESS);
  }

  // Full frames from the running capture pin, each buffer handed back.
  static std::vector<std::uint8_t> Capture(ks::PinHandle& pin, int frames) {
    std::vector<std::uint8_t> stream;
    for (int frame = 0; frame < frames; ++frame) {
      ks::StreamBuffer buffer;
      // Each frame gets up to 2000 ms. If a completed buffer carries a failure status, the loop
      // stops, so the result can be shorter than frames × kTransportFrameSize.
      EXPECT_EQ(pin.WaitCompleted(Timeout::RelativeMs(2000), &buffer), STATUS_SUCCESS);
      if (buffer.status != STATUS_SUCCESS) break;
      const std::uint32_t used = ks::StreamHeader(buffer.header).DataUsed();
      EXPECT_EQ(used, kTransportFrameSize);
      stream.insert(stream.end(), buffer.data.begin(), buffer.data.begin() + used);
      // The status is set back to pending before the buffer is resubmitted, so the next completion
      // sets it afresh. This keeps `frames` buffers cycling through the pin.
      buffer.status = STATUS_PENDING;
      EXPECT_EQ(pin.Submit(std::move(buffer)), STATUS_SUCCESS);
    }
    return stream;
  }
};

}  // namespace tvb::testing

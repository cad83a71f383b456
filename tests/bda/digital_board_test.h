// A shipped board with a digital receiver, driven as a network provider drives it: its BDA
// tuner and receiver filters opened through their device interfaces, node properties set and
// read, change sets started and committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bda/bda_guids.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "tests/integration/shipped_tuner_board.h"

namespace tvb::testing {

class DigitalBoardTest : public ShippedTunerBoardTest {
 protected:
  static constexpr std::uint32_t kRfNode = 0;
  static constexpr std::uint32_t kDemodNode = 1;

  // This device's filters of `category`, in registration order.
  std::vector<ks::DeviceInterfaceInfo> Interfaces(const ks::Guid& category) {
    std::vector<ks::DeviceInterfaceInfo> own;
    for (ks::DeviceInterfaceInfo& info : client_.EnumerateInterfaces(category)) {
      if (info.enabled && info.device_instance == context().KsDevice->instance_id()) {
        own.push_back(std::move(info));
      }
    }
    return own;
  }

  std::unique_ptr<ks::FilterHandle> Open(const ks::Guid& category, const ks::Guid& reference) {
    std::unique_ptr<ks::FilterHandle> filter;
    for (const ks::DeviceInterfaceInfo& info : Interfaces(category)) {
      if (info.reference != reference.ToString()) continue;
      EXPECT_EQ(client_.OpenFilter(info.symbolic_link, &filter), STATUS_SUCCESS);
      return filter;
    }
    ADD_FAILURE() << "no filter " << reference.ToString();
    return filter;
  }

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
    EXPECT_EQ(GetNode(filter, set, id, node, &value), STATUS_SUCCESS);
    return value;
  }

  // A change set with the frequency (Hz, multiplier 1) and, when given, the modulation.
  static NTSTATUS Tune(ks::FilterHandle& filter, std::uint32_t frequency,
                       std::optional<std::int32_t> modulation = std::nullopt) {
    NTSTATUS status = Method(filter, bda::KSMETHOD_BDA_START_CHANGES);
    if (!NT_SUCCESS(status)) return status;
    status = SetNode(filter, bda::KSPROPSETID_BdaFrequencyFilter,
                     bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY, kRfNode, frequency);
    if (!NT_SUCCESS(status)) return status;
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
};

}  // namespace tvb::testing

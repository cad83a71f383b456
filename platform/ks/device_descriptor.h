// Device descriptors: the plug-and-play and power callbacks of a driver and the filters the
// framework makes for every device (KSDEVICE_DESCRIPTOR and KSDEVICE_DISPATCH).
#pragma once

#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"

namespace tvb::ks {

class Device;

inline constexpr std::uint32_t KSDEVICE_DESCRIPTOR_VERSION = 0x100;

// Device power states of the kernel: 1 = D0 (working) ... 4 = D3 (off).
enum class DevicePowerState : std::uint32_t {
  kUnspecified = 0,
  kD0 = 1,
  kD1 = 2,
  kD2 = 3,
  kD3 = 4
};
enum class SystemPowerState : std::uint32_t {
  kUnspecified = 0,
  kWorking = 1,
  kSleeping1 = 2,
  kSleeping2 = 3,
  kSleeping3 = 4,
  kHibernate = 5,
  kShutdown = 6,
};

// A power query is about a system state (the device is asked whether the machine may sleep)
// or a device state.
struct PowerQuery {
  enum class Type { kSystem, kDevice };
  Type type = Type::kDevice;
  DevicePowerState device_to = DevicePowerState::kUnspecified;
  DevicePowerState device_from = DevicePowerState::kUnspecified;
  SystemPowerState system_to = SystemPowerState::kUnspecified;
  SystemPowerState system_from = SystemPowerState::kWorking;
};

// The capabilities a function driver may adjust (DEVICE_CAPABILITIES); the bus reports a USB
// device as removable, not ejectable, and without surprise removal being fine.
struct DeviceCapabilities {
  bool eject_supported = false;
  bool removable = true;
  bool surprise_removal_ok = false;
};

// The driver's callbacks, in the framework's order; an absent one means "nothing to do" and
// counts as success. The framework serializes the callbacks of one device, except that a
// surprise removal may arrive while a start runs.
struct DeviceDispatch {
  NTSTATUS (*add)(Device& device) = nullptr;
  NTSTATUS (*start)(Device& device) = nullptr;
  NTSTATUS (*post_start)(Device& device) = nullptr;
  NTSTATUS (*query_stop)(Device& device) = nullptr;
  void (*cancel_stop)(Device& device) = nullptr;
  void (*stop)(Device& device) = nullptr;
  NTSTATUS (*query_remove)(Device& device) = nullptr;
  void (*cancel_remove)(Device& device) = nullptr;
  void (*remove)(Device& device) = nullptr;
  NTSTATUS (*query_capabilities)(Device& device, DeviceCapabilities& capabilities) = nullptr;
  void (*surprise_removal)(Device& device) = nullptr;
  NTSTATUS (*query_power)(Device& device, const PowerQuery& query) = nullptr;
  void (*set_power)(Device& device, DevicePowerState to, DevicePowerState from) = nullptr;
  NTSTATUS (*query_interface)(Device& device, const Guid& interface_type) = nullptr;
};

struct DeviceDescriptor {
  const DeviceDispatch* dispatch = nullptr;
  // Filters the framework makes a factory for on every device, when the device is added.
  std::span<const FilterDescriptor* const> filters{};
  std::uint32_t version = KSDEVICE_DESCRIPTOR_VERSION;
  std::uint32_t flags = 0;
};

}  // namespace tvb::ks

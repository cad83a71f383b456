// The plug-and-play side of the system: the driver registers its device descriptor once (the
// driver entry); plugging a board adds and starts a device for it, and the manager delivers
// stops, restarts, removals, surprise removals, capability, power and interface requests to
// the driver's callbacks, in the framework's order. Several devices live side by side.
//
// The manager's caller plays the system's plug-and-play manager and sends the requests of one
// device one at a time; only SurpriseRemove may come at any moment, also while a start runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/registry.h"
#include "platform/ks/device.h"
#include "platform/ks/device_descriptor.h"
#include "platform/ks/device_interface_store.h"
#include "platform/ks/guid.h"

namespace tvb::ks {

class PnpManager {
 public:
  // Device-interface keys go to `registry`.
  explicit PnpManager(Registry& registry = Registry::System());
  PnpManager(const PnpManager&) = delete;
  PnpManager& operator=(const PnpManager&) = delete;
  // Removes the devices still present (without asking them).
  ~PnpManager();

  // KsInitializeDriver: the descriptor (null: no callbacks, no filters) that every device of
  // the driver gets. STATUS_INVALID_DEVICE_STATE while devices exist.
  NTSTATUS RegisterDriver(const DeviceDescriptor* descriptor);

  // Adds the device (static filter factories, then the add callback) and starts it (start,
  // then post-start; then the factories' interfaces are enabled). A failed add leaves nothing;
  // a failed start is followed by the removal of the device (the remove callback). Either way
  // the failure status is returned and no device exists.
  NTSTATUS Plug(const DeviceNode& node, DeviceId* id);
  // Query-stop (a refusal is followed by cancel-stop and returned), then the stop: open filters
  // are closed, the stop callback runs, factories made with KSCREATE_ITEM_FREEONSTOP go and the
  // other factories' interfaces are disabled.
  NTSTATUS StopDevice(DeviceId id);
  // Starts a stopped device again; a failed start removes it as Plug does.
  NTSTATUS StartDevice(DeviceId id);
  // Orderly removal: query-remove (a refusal is followed by cancel-remove and returned), open
  // filters closed, the stop callback when the device runs, the remove callback, the device
  // freed with its factories and its bag; its interfaces stay registered, disabled. After a
  // surprise removal the query is not made.
  NTSTATUS Unplug(DeviceId id);
  // The board is gone: the surprise-removal callback, then every interface of the device is
  // disabled so no new filter opens. Open filters still reach the driver until Unplug.
  NTSTATUS SurpriseRemove(DeviceId id);

  // The capabilities as the bus reports them, adjusted by the driver's callback.
  NTSTATUS QueryCapabilities(DeviceId id, DeviceCapabilities* capabilities);
  NTSTATUS QueryPower(DeviceId id, const PowerQuery& query);
  // The device power request: the set-power callback with the new and the current state.
  NTSTATUS SetPower(DeviceId id, DevicePowerState to);
  // STATUS_NOT_SUPPORTED when the driver has no query-interface callback.
  NTSTATUS QueryInterface(DeviceId id, const Guid& interface_type);

  // The device object (for tests that look at the driver's state); nullptr when gone.
  Device* FindDevice(DeviceId id) const;
  // The device of an instance path, 0 when there is none; known while its start still runs,
  // so that a board can be pulled during the start.
  DeviceId DeviceOf(std::string_view instance_id) const;
  std::vector<DeviceId> Devices() const;
  DeviceInterfaceStore& interfaces() { return interfaces_; }

 private:
  friend class Client;
  friend class FilterHandle;
  friend class PinHandle;

  const DeviceDispatch* dispatch() const;
  NTSTATUS Start(Device& device);
  void Stop(Device& device);
  // Runs the remove callback and frees the device.
  void Remove(DeviceId id);

  // Application side: open a filter through an interface's symbolic link, call it, close it.
  NTSTATUS OpenFilter(std::string_view symbolic_link, DeviceId* device_id,
                      std::uint64_t* filter_id);
  NTSTATUS CallFilter(DeviceId device_id, std::uint64_t filter_id,
                      const std::function<NTSTATUS(Filter&)>& call);
  NTSTATUS CloseFilter(DeviceId device_id, std::uint64_t filter_id);
  // Finds a device and enters its request gate; STATUS_NO_SUCH_DEVICE when it is gone or
  // stopping. The caller leaves the gate.
  NTSTATUS EnterDevice(const std::function<bool(DeviceId, const Device&)>& match, DeviceId* id,
                       Device** device);
  NTSTATUS EnterDevice(DeviceId id, Device** device);

  DeviceInterfaceStore interfaces_;
  // Held by a surprise removal while it is delivered and by the removal that frees a device:
  // it may come from another thread while a start fails and the device is being removed.
  Mutex removal_{LockClass::kPnpRemoval};
  mutable std::mutex lock_;  // guards the fields below; never held while a driver callback runs
  bool driver_registered_ = false;
  const DeviceDescriptor* descriptor_ = nullptr;
  DeviceId next_id_ = 1;
  std::map<DeviceId, std::unique_ptr<Device>> devices_;
};

}  // namespace tvb::ks

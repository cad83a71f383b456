// Plug and play: device add, start, stop, removal and the requests in between, and the way in
// for applications' filter requests.
#include "platform/ks/pnp_manager.h"

#include <string>
#include <utility>

namespace tvb::ks {

// The registry given here is passed only to the device-interface store, so interface keys for
// every device go to that registry.
PnpManager::PnpManager(Registry& registry) : interfaces_(registry) {}

// The ids are copied first because Remove erases map entries. Removal goes straight to Remove,
// with no query-remove, so a driver cannot refuse it here.
PnpManager::~PnpManager() {
  for (DeviceId id : Devices()) Remove(id);
}

// Registering again is allowed while no device exists and replaces the descriptor. A null
// descriptor still counts as registered, so Plug works and every callback is skipped.
NTSTATUS PnpManager::RegisterDriver(const DeviceDescriptor* descriptor) {
  std::lock_guard guard(lock_);
  if (!devices_.empty()) return STATUS_INVALID_DEVICE_STATE;
  driver_registered_ = true;
  descriptor_ = descriptor;
  return STATUS_SUCCESS;
}

// The descriptor is read under lock_ on every request. Callers then run the callback after the
// lock is released.
const DeviceDispatch* PnpManager::dispatch() const {
  std::lock_guard guard(lock_);
  return descriptor_ != nullptr ? descriptor_->dispatch : nullptr;
}

// A failed call leaves *id at 0. Because next_id_ starts at 1, 0 never names a device.
NTSTATUS PnpManager::Plug(const DeviceNode& node, DeviceId* id) {
  *id = 0;
  DeviceId new_id = 0;
  const DeviceDescriptor* descriptor = nullptr;
  {
    std::lock_guard guard(lock_);
    if (!driver_registered_) return STATUS_INVALID_DEVICE_STATE;
    // The id is taken even when the add later fails, so a failed Plug leaves a gap in the
    // numbering.
    new_id = next_id_++;
    descriptor = descriptor_;
  }
  DeviceNode named = node;
  // An empty instance id gets a generated one that ends in the device number; for example, id 3
  // ends in "\3".
  if (named.instance_id.empty()) {
    named.instance_id = "USB\\VID_0000&PID_0000\\" + std::to_string(new_id);
  }
  auto device = std::make_unique<Device>(descriptor, std::move(named), interfaces_);
  NTSTATUS status = device->CreateStaticFactories();
  // On these early returns the device is only held by the local unique_ptr and is freed there. It
  // never entered the map, so no remove callback runs.
  if (!NT_SUCCESS(status)) return status;
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks != nullptr && callbacks->add != nullptr) {
    status = callbacks->add(*device);
    if (!NT_SUCCESS(status)) return status;
  }
  Device& added = *device;
  {
    // The device goes into the map before it starts. This lets DeviceOf find it, and
    // SurpriseRemove reach it, while the start callbacks run.
    std::lock_guard guard(lock_);
    devices_.emplace(new_id, std::move(device));
  }
  status = Start(added);
  if (!NT_SUCCESS(status)) {
    // Start has already undone a started device through Stop, so here Remove only runs the remove
    // callback and frees the device.
    Remove(new_id);
    return status;
  }
  *id = new_id;
  return STATUS_SUCCESS;
}

NTSTATUS PnpManager::Start(Device& device) {
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks != nullptr && callbacks->start != nullptr) {
    const NTSTATUS status = callbacks->start(device);
    if (!NT_SUCCESS(status)) return status;
  }
  // started_ is set before post-start so that a post-start failure goes through Stop. Stop runs
  // the stop callback and clears the flag, so the later Remove does not stop the device a second
  // time.
  device.started_ = true;
  if (callbacks != nullptr && callbacks->post_start != nullptr) {
    const NTSTATUS status = callbacks->post_start(device);
    if (!NT_SUCCESS(status)) {
      Stop(device);
      return status;
    }
  }
  // A board pulled while it started keeps its interfaces disabled.
  if (!device.surprise_removed_) device.SetFactoriesState(true);
  return STATUS_SUCCESS;
}

void PnpManager::Stop(Device& device) {
  // Filters are closed before the stop callback, so the driver never stops with a filter still
  // open. Factories marked free-on-stop go before the remaining factories' interfaces are
  // disabled.
  device.CloseAllFilters();
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks != nullptr && callbacks->stop != nullptr) callbacks->stop(device);
  device.started_ = false;
  device.FreeFactoriesOnStop();
  device.SetFactoriesState(false);
}

void PnpManager::Remove(DeviceId id) {
  // A surprise removal still being delivered finishes before the device goes.
  std::lock_guard removal(removal_);
  Device* device = FindDevice(id);
  if (device == nullptr) return;
  // The gate is closed for good, because the device is freed below. Waiting here means no
  // application request is still inside the driver when the stop and remove callbacks run.
  device->gate_.CloseAndDrain();
  if (device->started_) Stop(*device);
  device->CloseAllFilters();
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks != nullptr && callbacks->remove != nullptr) callbacks->remove(*device);
  interfaces_.DisableDevice(device->instance_id());
  // removed is declared outside the locked block, so the Device is destroyed after lock_ is
  // released, at the end of the method.
  std::unique_ptr<Device> removed;
  {
    std::lock_guard guard(lock_);
    const auto it = devices_.find(id);
    removed = std::move(it->second);
    devices_.erase(it);
  }
}

// A stopped device is refused with STATUS_INVALID_DEVICE_STATE before query-stop is sent.
NTSTATUS PnpManager::StopDevice(DeviceId id) {
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  if (!device->started_) return STATUS_INVALID_DEVICE_STATE;
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks != nullptr && callbacks->query_stop != nullptr) {
    const NTSTATUS status = callbacks->query_stop(*device);
    if (!NT_SUCCESS(status)) {
      if (callbacks->cancel_stop != nullptr) callbacks->cancel_stop(*device);
      return status;
    }
  }
  // Requests are drained while the device stops. The gate then opens again, so the device accepts
  // requests once more.
  device->gate_.CloseAndDrain();
  Stop(*device);
  device->gate_.Open();
  return STATUS_SUCCESS;
}

NTSTATUS PnpManager::StartDevice(DeviceId id) {
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  // A surprise-removed device cannot start again; it can only be unplugged.
  if (device->started_ || device->surprise_removed_) return STATUS_INVALID_DEVICE_STATE;
  const NTSTATUS status = Start(*device);
  // A failed restart frees the device, just as a failed start in Plug does, so the id becomes
  // invalid.
  if (!NT_SUCCESS(status)) Remove(id);
  return status;
}

NTSTATUS PnpManager::Unplug(DeviceId id) {
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  const DeviceDispatch* callbacks = dispatch();
  // After a surprise removal the board is already gone, so the driver is not asked and cannot
  // refuse.
  if (!device->surprise_removed_ && callbacks != nullptr && callbacks->query_remove != nullptr) {
    const NTSTATUS status = callbacks->query_remove(*device);
    if (!NT_SUCCESS(status)) {
      if (callbacks->cancel_remove != nullptr) callbacks->cancel_remove(*device);
      return status;
    }
  }
  // Unplug itself does not close the gate; Remove does that.
  Remove(id);
  return STATUS_SUCCESS;
}

NTSTATUS PnpManager::SurpriseRemove(DeviceId id) {
  std::lock_guard removal(removal_);
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  // exchange makes a repeated surprise removal a successful no-op: the callback runs and the
  // interfaces are disabled only once. The gate stays open, so open filters keep working until
  // Unplug.
  if (device->surprise_removed_.exchange(true)) return STATUS_SUCCESS;
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks != nullptr && callbacks->surprise_removal != nullptr) {
    callbacks->surprise_removal(*device);
  }
  interfaces_.DisableDevice(device->instance_id());
  return STATUS_SUCCESS;
}

NTSTATUS PnpManager::QueryCapabilities(DeviceId id, DeviceCapabilities* capabilities) {
  *capabilities = DeviceCapabilities{};
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks == nullptr || callbacks->query_capabilities == nullptr) return STATUS_SUCCESS;
  return callbacks->query_capabilities(*device, *capabilities);
}

NTSTATUS PnpManager::QueryPower(DeviceId id, const PowerQuery& query) {
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks == nullptr || callbacks->query_power == nullptr) return STATUS_SUCCESS;
  return callbacks->query_power(*device, query);
}

NTSTATUS PnpManager::SetPower(DeviceId id, DevicePowerState to) {
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  // The new state is recorded even without a callback. Setting the same state again still calls
  // the callback, with the same value in both arguments.
  const DevicePowerState from = device->power_state_;
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks != nullptr && callbacks->set_power != nullptr) {
    callbacks->set_power(*device, to, from);
  }
  device->power_state_ = to;
  return STATUS_SUCCESS;
}

NTSTATUS PnpManager::QueryInterface(DeviceId id, const Guid& interface_type) {
  Device* device = FindDevice(id);
  if (device == nullptr) return STATUS_NO_SUCH_DEVICE;
  const DeviceDispatch* callbacks = dispatch();
  if (callbacks == nullptr || callbacks->query_interface == nullptr) return STATUS_NOT_SUPPORTED;
  return callbacks->query_interface(*device, interface_type);
}

// The pointer is returned after lock_ is released and stays valid only until the device is
// removed.
Device* PnpManager::FindDevice(DeviceId id) const {
  std::lock_guard guard(lock_);
  const auto it = devices_.find(id);
  return it == devices_.end() ? nullptr : it->second.get();
}

// This is a linear scan over all devices, and the first matching instance path wins.
DeviceId PnpManager::DeviceOf(std::string_view instance_id) const {
  std::lock_guard guard(lock_);
  for (const auto& [id, device] : devices_) {
    if (device->instance_id() == instance_id) return id;
  }
  return 0;
}

std::vector<DeviceId> PnpManager::Devices() const {
  std::lock_guard guard(lock_);
  std::vector<DeviceId> ids;
  for (const auto& [id, device] : devices_) ids.push_back(id);
  return ids;
}

NTSTATUS PnpManager::EnterDevice(const std::function<bool(DeviceId, const Device&)>& match,
                                 DeviceId* id, Device** device) {
  std::lock_guard guard(lock_);
  for (const auto& [candidate_id, candidate] : devices_) {
    if (!match(candidate_id, *candidate)) continue;
    // The gate is entered while lock_ is still held. Remove erases the entry only under lock_ and
    // after draining, so the returned device stays alive until Leave. The first match with a
    // closed gate ends the search, and no later device is tried.
    if (!candidate->gate_.Enter()) return STATUS_NO_SUCH_DEVICE;
    *id = candidate_id;
    *device = candidate.get();
    return STATUS_SUCCESS;
  }
  return STATUS_NO_SUCH_DEVICE;
}

NTSTATUS PnpManager::EnterDevice(DeviceId id, Device** device) {
  DeviceId found = 0;
  return EnterDevice([id](DeviceId candidate, const Device&) { return candidate == id; }, &found,
                     device);
}

NTSTATUS PnpManager::OpenFilter(std::string_view symbolic_link, DeviceId* device_id,
                                std::uint64_t* filter_id) {
  const std::optional<DeviceInterfaceInfo> info = interfaces_.Find(symbolic_link);
  // A link that is unknown, or disabled because of a stop or a surprise removal, looks to the
  // caller like a missing name.
  if (!info || !info->enabled) return STATUS_OBJECT_NAME_NOT_FOUND;
  Device* device = nullptr;
  const auto same_instance = [&](DeviceId, const Device& candidate) {
    return candidate.instance_id() == info->device_instance;
  };
  if (!NT_SUCCESS(EnterDevice(same_instance, device_id, &device))) {
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  const NTSTATUS status = device->CreateFilter(info->reference, filter_id);
  // The gate is left only after CreateFilter returns, so a stop or removal waits for the open to
  // finish.
  device->gate_.Leave();
  return status;
}

NTSTATUS PnpManager::CallFilter(DeviceId device_id, std::uint64_t filter_id,
                                const std::function<NTSTATUS(Filter&)>& call) {
  Device* device = nullptr;
  const NTSTATUS entered = EnterDevice(device_id, &device);
  // If the device is gone or stopping, its STATUS_NO_SUCH_DEVICE is passed on to the caller.
  if (!NT_SUCCESS(entered)) return entered;
  const NTSTATUS status = device->CallFilter(filter_id, call);
  device->gate_.Leave();
  return status;
}

NTSTATUS PnpManager::CloseFilter(DeviceId device_id, std::uint64_t filter_id) {
  Device* device = nullptr;
  // A device that is gone or stopping has closed (or is closing) the filter itself.
  if (!NT_SUCCESS(EnterDevice(device_id, &device))) return STATUS_SUCCESS;
  const NTSTATUS status = device->CloseFilter(filter_id);
  device->gate_.Leave();
  // The device reports a filter it no longer holds as STATUS_NO_SUCH_DEVICE. A close of such a
  // filter still succeeds.
  return status == STATUS_NO_SUCH_DEVICE ? STATUS_SUCCESS : status;
}

}  // namespace tvb::ks

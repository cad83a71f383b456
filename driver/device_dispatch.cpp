// The plug-and-play callbacks of the device.
#include "driver/device_dispatch.h"

#include <atomic>
#include <mutex>

#include "driver/power_register.h"
#include "driver/power_transitions.h"
#include "driver/start_sequence.h"
#include "driver/teardown.h"
#include "platform/kernel/pool.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_factory.h"
#include "streaming/audio_capture_filter.h"
#include "streaming/stream_control.h"

namespace tvb {

namespace {

// Numbers the devices of the driver from 1 on; the mediums of each device carry its number.
std::atomic<std::uint32_t> g_device_instances{0};

DeviceContext* ContextOf(const ks::Device& device) {
  return static_cast<DeviceContext*>(device.context());
}

NTSTATUS DeviceAdd(ks::Device& device) {
  Pool::Ptr<DeviceContext> context = Pool::Make<DeviceContext>(kDriverPoolTag);
  if (!context) return STATUS_INSUFFICIENT_RESOURCES;
  context->KsDevice = &device;
  context->Board.DeviceInstanceNumber = ++g_device_instances;
  // Without the interface the device still works; only the start's enabling step fails.
  device.RegisterDeviceInterface(kPrivateInterfaceClass, "", &context->SymbolicLink);
  // The framework made the static filters' factories before the add: their filters reach the
  // device through the stream control.
  for (ks::FilterFactory* factory : device.FilterFactories())
    factory->set_context(&context->Streams);
  device.set_context(context.release());
  return STATUS_SUCCESS;
}

NTSTATUS DeviceStart(ks::Device& device) {
  DeviceContext* context = ContextOf(device);
  if (context == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  return StartDevice(*context);
}

void DeviceStop(ks::Device& device) {
  DeviceContext* context = ContextOf(device);
  if (context != nullptr) Teardown(*context);
}

void DeviceRemove(ks::Device& device) {
  Pool::Ptr<DeviceContext> context(ContextOf(device));
  if (!context) return;
  device.SetDeviceInterfaceState(context->SymbolicLink, false);
  context->SymbolicLink.clear();
  {
    std::lock_guard guard(context->PowerMutex);
    device.set_context(nullptr);
  }
  if (context->Started) Teardown(*context);
}

NTSTATUS DeviceQueryCapabilities(ks::Device& device, ks::DeviceCapabilities& capabilities) {
  if (ContextOf(device) == nullptr) return STATUS_SUCCESS;
  capabilities.eject_supported = false;
  capabilities.removable = false;
  capabilities.surprise_removal_ok = true;
  return STATUS_SUCCESS;
}

// The board is gone: the objects stay until the removal, but every later request fails at
// once. Running streams are stopped first.
void DeviceSurpriseRemoval(ks::Device& device) {
  DeviceContext* context = ContextOf(device);
  if (context == nullptr) return;
  // Holds off a start that runs meanwhile: its checkpoints wait for this to finish.
  std::lock_guard guard(context->PowerMutex);
  context->Streams.StopRunningStreams();
  if (context->Usb.ControlChannel) {
    PowerRegister(*context->Usb.ControlChannel).SetTunerProgrammingBit(false);
  }
  device.SetDeviceInterfaceState(context->SymbolicLink, false);
  context->SymbolicLink.clear();
  if (context->Encoder) context->Encoder->RaiseHoldPin();
  context->Usb.SurpriseRemoved = true;
  if (context->Usb.UsbTransport) context->Usb.UsbTransport->MarkGone();
}

constexpr ks::DeviceDispatch kDeviceDispatch = {
    .add = DeviceAdd,
    .start = DeviceStart,
    .stop = DeviceStop,
    .remove = DeviceRemove,
    .query_capabilities = DeviceQueryCapabilities,
    .surprise_removal = DeviceSurpriseRemoval,
    .query_power = DeviceQueryPower,
    .set_power = DeviceSetPower,
};

// The audio capture filter is the one filter the framework makes for every device.
const ks::FilterDescriptor* const kStaticFilters[] = {&AudioCaptureFilter::kDescriptor};

}  // namespace

const ks::DeviceDescriptor kDeviceDescriptor = {.dispatch = &kDeviceDispatch,
                                                .filters = kStaticFilters};

NTSTATUS DriverEntry(ks::PnpManager& system) {
  g_device_instances = 0;
  return system.RegisterDriver(&kDeviceDescriptor);
}

DeviceContext* GetDeviceContext(const ks::Filter& filter) {
  return ContextOf(filter.device());
}

}  // namespace tvb

// The cost of the driver's synchronous control path (control channel, transport with its
// lock, IRP reuse, completion and event) per host-register write, against the same vendor
// request handed to the virtual bridge directly with a prepared IRP.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/ratio_report.h"
#include "platform/kernel/nt_status.h"
#include "platform/usbstack/irp.h"
#include "sim/virtual_bridge.h"
#include "usb/control_channel.h"
#include "usb/urb_builder.h"
#include "usb/usb_transport.h"

namespace tvb::bench {
namespace {

constexpr std::uint16_t kRegister = 0x0018;
// Lines are dropped now and then so that the trace does not grow through the whole run.
constexpr int kTraceFlushEvery = 4096;

void BM_DirectVendorRequest(benchmark::State& state) {
  sim::VirtualBridge bridge;
  usbstack::Irp irp(bridge.StackSize());
  std::array<std::uint8_t, 4> bytes = {0x08, 0, 0, 0};
  int count = 0;
  for (auto _ : state) {
    usbstack::Urb urb;
    BuildVendorRequest(urb, VendorRequest{12, 0x000F, kRegister, 4, false, bytes.data()});
    irp.Reuse();
    irp.SetNextInternalControl(usbstack::kIoctlInternalUsbSubmitUrb, &urb, nullptr);
    benchmark::DoNotOptimize(bridge.CallDriver(irp));
    if (++count % kTraceFlushEvery == 0) bridge.trace().Clear();
  }
}
BENCHMARK(BM_DirectVendorRequest);

void BM_ControlChannelHostWrite(benchmark::State& state) {
  sim::VirtualBridge bridge;
  UsbTransport transport(bridge, 0);
  if (transport.Start() != STATUS_SUCCESS) {
    state.SkipWithError("transport start failed");
    return;
  }
  ControlChannel channel(transport);
  const std::array<std::uint8_t, 4> bytes = {0x08, 0, 0, 0};
  int count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(channel.WriteHostRegister(kRegister, bytes));
    if (++count % kTraceFlushEvery == 0) bridge.trace().Clear();
  }
}
BENCHMARK(BM_ControlChannelHostWrite);

}  // namespace
}  // namespace tvb::bench

int main(int argc, char** argv) {
  return tvb::bench::RunWithRatios(argc, argv,
                                   {{"BM_ControlChannelHostWrite", "BM_DirectVendorRequest"}});
}

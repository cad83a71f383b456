// A system with the streaming dummy minidriver: one board plugged, its stream filter open, and
// helpers to connect the capture pin and to reach the driver's side of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/pool.h"
#include "platform/kernel/registry.h"
#include "platform/ks/client.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/pin.h"
#include "platform/ks/pin_handle.h"
#include "platform/ks/pnp_manager.h"
#include "platform/ks/stream_header.h"
#include "platform/ks/well_known_guids.h"
#include "tests/ks/dummy_stream_driver.h"

namespace tvb::ks {

class StreamTest : public testing::Test {
 protected:
  void SetUp() override {
    stream_dummy::Reset();
    ASSERT_EQ(system_.RegisterDriver(&stream_dummy::kDeviceDescriptor), STATUS_SUCCESS);
    ASSERT_EQ(system_.Plug(DeviceNode{nullptr, "HKLM\\Driver\\0000", "USB\\VID_1234&PID_5678\\S"},
                           &device_id_),
              STATUS_SUCCESS);
    const std::vector<DeviceInterfaceInfo> found = client_.EnumerateInterfaces(KSCATEGORY_CAPTURE);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(client_.OpenFilter(found[0].symbolic_link, &filter_), STATUS_SUCCESS);
  }
  void TearDown() override { Pool::ResetFaults(); }

  // Connects the capture pin with a format of `frame_size` bytes per frame.
  std::unique_ptr<PinHandle> ConnectCapture(std::uint32_t frame_size = 8192) {
    std::unique_ptr<PinHandle> pin;
    EXPECT_EQ(filter_->CreatePin(stream_dummy::kCapturePin, stream_dummy::CaptureFormat(frame_size),
                                 &pin),
              STATUS_SUCCESS);
    return pin;
  }

  // The driver's side of the open capture pin (the engine's view).
  Pin* CapturePinObject() {
    Filter* filter = system_.FindDevice(device_id_)->FilterFactories()[0]->Filters()[0];
    std::lock_guard control(filter->control_mutex());
    return filter->FirstChildPin(stream_dummy::kCapturePin);
  }
  stream_dummy::CapturePin& Engine() {
    return *static_cast<stream_dummy::CapturePin*>(CapturePinObject()->context());
  }

  // Queues `count` buffers of the pin's own size.
  void SubmitBuffers(PinHandle& pin, int count) {
    for (int i = 0; i < count; ++i) {
      StreamBuffer buffer;
      ASSERT_EQ(pin.NewBuffer(&buffer), STATUS_SUCCESS);
      ASSERT_EQ(pin.Submit(std::move(buffer)), STATUS_SUCCESS);
    }
  }

  // The next buffer back, which must be there already.
  StreamBuffer Completed(PinHandle& pin) {
    StreamBuffer buffer;
    EXPECT_EQ(pin.WaitCompleted(Timeout{0}, &buffer), STATUS_SUCCESS);
    return buffer;
  }

  std::vector<std::string> TakeEvents() {
    return std::exchange(stream_dummy::behaviour().events, {});
  }

  Registry registry_;
  PnpManager system_{registry_};
  Client client_{system_};
  DeviceId device_id_ = 0;
  std::unique_ptr<FilterHandle> filter_;
};

}  // namespace tvb::ks

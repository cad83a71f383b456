// A transport on the scripted fake device, started or not, for the transport unit tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/usb/fake_bridge_layout.h"
#include "tests/usb/fake_usb_device.h"
#include "usb/usb_transport.h"

namespace tvb::testing {

class TransportFixture : public ::testing::Test {
 protected:
  void Make(std::uint16_t bcd_device = 0x0100, std::uint32_t tuner_type = 0,
            DeviceLayout layout = DeviceLayout{}) {
    if (layout.configurations.empty()) layout = BridgeLayout(bcd_device);
    device_ = std::make_unique<FakeUsbDevice>(std::move(layout));
    transport_ = std::make_unique<UsbTransport>(*device_, tuner_type);
  }
  // Made and started, with the start's requests forgotten.
  void Started(std::uint16_t bcd_device = 0x0100, std::uint32_t tuner_type = 0) {
    Make(bcd_device, tuner_type);
    ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
    device_->ClearRequests();
  }
  // Fails every URB of `function` with `status`.
  void Fail(usbstack::UrbFunction function, NTSTATUS status) {
    device_->SetScript([function, status](const FakeUsbDevice::Request& request,
                                          std::size_t) -> std::optional<FakeUsbDevice::Reply> {
      if (request.ioctl != usbstack::kIoctlInternalUsbSubmitUrb ||
          request.urb.header.function != function) {
        return std::nullopt;
      }
      return FakeUsbDevice::Reply{FakeUsbDevice::Reply::Kind::kComplete, status};
    });
  }
  // Sets ErrorPending the way a real failure does: a bulk transfer with a data error.
  void LeaveErrorPending() {
    Fail(usbstack::UrbFunction::kBulkOrInterruptTransfer, STATUS_DEVICE_DATA_ERROR);
    std::array<std::uint8_t, 512> buffer{};
    ASSERT_EQ(transport_->BulkTransferSync(0, InterfaceEntry{kEntryTransport}, buffer),
              STATUS_DEVICE_DATA_ERROR);
    ASSERT_TRUE(transport_->ErrorPending());
    device_->SetScript(nullptr);
    device_->ClearRequests();
  }

  std::unique_ptr<FakeUsbDevice> device_;
  std::unique_ptr<UsbTransport> transport_;
};

}  // namespace tvb::testing

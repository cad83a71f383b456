// The bridge's vendor-request vocabulary: host registers, GPIO pins, I2C transfers on the
// bridge's three I2C masters and alternate-setting selection, one request at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "usb/interface_entry.h"
#include "usb/usb_transport.h"
#include "usb/vendor_request.h"

namespace tvb {

class ControlChannel {
 public:
  // The board-profile "I2CSpeed" when the board names none.
  static constexpr std::uint8_t kDefaultI2cSpeed = 1;

  explicit ControlChannel(UsbTransport& transport, std::uint8_t i2c_speed = kDefaultI2cSpeed);
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // Host registers of 1 to 4 bytes (the span's size), least significant byte first.
  NTSTATUS WriteHostRegister(std::uint16_t address, std::span<const std::uint8_t> bytes);
  NTSTATUS ReadHostRegister(std::uint16_t address, std::span<std::uint8_t> buffer);
  // GPIO levels, 32-bit little-endian. `bank` selects the alternate request pair, used only
  // by a diagnostic property.
  NTSTATUS WriteGpio(std::uint32_t direction_mask, std::span<const std::uint8_t> bytes, bool bank);
  NTSTATUS ReadGpio(std::uint32_t direction_mask, std::span<std::uint8_t> buffer, bool bank);
  // I2C descriptors are byte strings: port, 7-bit address, sub-address length n (0..2), n
  // sub-address bytes, data length, then the data (write) or room for it (read). An empty
  // span is a descriptor not given. With both, the write goes first.
  NTSTATUS I2cTransfer(std::span<const std::uint8_t> write, std::span<std::uint8_t> read);
  NTSTATUS SelectAlternateSetting(InterfaceEntry entry, std::uint8_t alternate_setting);

  // (1, 0): NoStop only; (0, 0): NoStop and Continuation; (0, 1): Continuation only;
  // any other pair clears both.
  NTSTATUS SetI2cOptions(std::uint8_t x, std::uint8_t y);
  // The board-profile "I2CSpeed". Revision-0 parts have no speed 3: it becomes 0, judged by
  // the revision the transport knows at the call. I2cSpeed returns what was applied.
  void SetI2cSpeed(std::uint8_t code);
  std::uint8_t I2cSpeed() const { return i2c_speed_.load(); }

  UsbTransport& transport() { return transport_; }

 private:
  // Sends `request` with a private copy of `bytes` as its data stage.
  NTSTATUS SendCopy(VendorRequest request, std::span<const std::uint8_t> bytes);

  UsbTransport& transport_;
  Mutex mutex_{LockClass::kControlChannel};
  std::atomic<std::uint8_t> i2c_speed_{kDefaultI2cSpeed};
  std::atomic<bool> no_stop_{false};
  std::atomic<bool> continuation_{false};
};

}  // namespace tvb

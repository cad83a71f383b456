// The bridge's hardware I2C masters as one reference-counted bus: a read or write on port n
// becomes an I2C descriptor for the control channel's I2C transfer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/nt_status.h"

namespace tvb {

class ControlChannel;

class UsbI2cBus {
 public:
  // The descriptor area: port, address, sub-address length, sub-address, data length, data.
  static constexpr std::size_t kDescriptorBytes = 256;
  // The descriptor carries the data length in one byte.
  static constexpr std::uint32_t kMaxDataLength = 255;

  // A bus in pool memory holding one reference, the creator's; nullptr when the pool fails.
  // The bus frees itself when the last reference is released.
  static UsbI2cBus* Create(ControlChannel& channel);

  UsbI2cBus(const UsbI2cBus&) = delete;
  UsbI2cBus& operator=(const UsbI2cBus&) = delete;

  // The slots below mirror I2cPort's, in the same order.
  virtual std::uint32_t AddRef();
  virtual std::uint32_t Release();
  // Operations of I2cDevice only: they do nothing here.
  virtual bool DeviceRead(std::uint8_t, std::uint32_t, std::uint8_t*) { return true; }
  virtual bool DeviceWrite(std::uint8_t, std::uint32_t, const std::uint8_t*) { return true; }
  virtual bool DeviceReadRegister(std::uint8_t, std::uint8_t, const std::uint8_t*, std::uint32_t,
                                  std::uint8_t*) {
    return true;
  }
  // The NoStop/Continuation pair of the control channel (see ControlChannel::SetI2cOptions).
  virtual NTSTATUS SetTransferOptions(std::uint8_t x, std::uint8_t y);
  // 7-bit address; a sub-address of 0..2 bytes is written before the data is read or written.
  // A data length of 0 succeeds without a request; a descriptor above 256 bytes fails.
  virtual bool Read(std::uint8_t address, std::uint8_t sub_address_length,
                    const std::uint8_t* sub_address, std::uint32_t length, std::uint8_t* buffer,
                    std::uint32_t port);
  virtual bool Write(std::uint8_t address, std::uint8_t sub_address_length,
                     const std::uint8_t* sub_address, std::uint32_t length,
                     const std::uint8_t* data, std::uint32_t port);

  std::uint32_t ReferenceCount() const { return references_.load(); }

 protected:
  explicit UsbI2cBus(ControlChannel& channel);
  virtual ~UsbI2cBus() = default;

 private:
  ControlChannel& channel_;
  std::atomic<std::uint32_t> references_{1};
};

}  // namespace tvb

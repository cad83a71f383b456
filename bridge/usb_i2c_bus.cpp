// Reads and writes on the bridge's I2C ports as I2C descriptors for the control channel.
#include "bridge/usb_i2c_bus.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

#include "platform/kernel/pool.h"
#include "usb/control_channel.h"

namespace tvb {

namespace {

constexpr std::uint8_t kMaxSubAddressLength = 2;
// Port, address, sub-address length and data length around the sub-address and the data.
constexpr std::size_t kDescriptorOverhead = 4;

using DescriptorArea = std::array<std::uint8_t, UsbI2cBus::kDescriptorBytes>;

// The descriptor's bytes up to its data, or an empty span when it would not fit the area.
std::span<std::uint8_t> BuildDescriptor(DescriptorArea& area, std::uint32_t port,
                                        std::uint8_t address, std::uint8_t sub_address_length,
                                        const std::uint8_t* sub_address, std::uint32_t length) {
  if (sub_address_length > kMaxSubAddressLength || length > UsbI2cBus::kMaxDataLength) return {};
  const std::size_t size = kDescriptorOverhead + sub_address_length + length;
  if (size > area.size()) return {};
  area[0] = static_cast<std::uint8_t>(port);
  area[1] = address;
  area[2] = sub_address_length;
  std::copy_n(sub_address, sub_address_length, area.begin() + 3);
  area[3 + sub_address_length] = static_cast<std::uint8_t>(length);
  return std::span(area).first(size);
}

}  // namespace

UsbI2cBus* UsbI2cBus::Create(ControlChannel& channel) {
  void* memory = Pool::Allocate(sizeof(UsbI2cBus));
  if (memory == nullptr) return nullptr;
  return new (memory) UsbI2cBus(channel);
}

UsbI2cBus::UsbI2cBus(ControlChannel& channel) : channel_(channel) {}

std::uint32_t UsbI2cBus::AddRef() {
  return references_.fetch_add(1) + 1;
}

std::uint32_t UsbI2cBus::Release() {
  const std::uint32_t count = references_.fetch_sub(1) - 1;
  if (count == 0) {
    this->~UsbI2cBus();
    Pool::Free(this);
  }
  return count;
}

NTSTATUS UsbI2cBus::SetTransferOptions(std::uint8_t x, std::uint8_t y) {
  return channel_.SetI2cOptions(x, y);
}

bool UsbI2cBus::Read(std::uint8_t address, std::uint8_t sub_address_length,
                     const std::uint8_t* sub_address, std::uint32_t length, std::uint8_t* buffer,
                     std::uint32_t port) {
  // The bridge cannot write a sub-address alone, so an empty transfer is not sent.
  if (length == 0) return true;
  auto area = Pool::Make<DescriptorArea>(kDriverPoolTag);
  if (!area) return false;
  const std::span<std::uint8_t> descriptor =
      BuildDescriptor(*area, port, address, sub_address_length, sub_address, length);
  if (descriptor.empty()) return false;
  if (channel_.I2cTransfer({}, descriptor) != STATUS_SUCCESS) return false;
  std::copy(descriptor.end() - length, descriptor.end(), buffer);
  return true;
}

bool UsbI2cBus::Write(std::uint8_t address, std::uint8_t sub_address_length,
                      const std::uint8_t* sub_address, std::uint32_t length,
                      const std::uint8_t* data, std::uint32_t port) {
  if (length == 0) return true;
  auto area = Pool::Make<DescriptorArea>(kDriverPoolTag);
  if (!area) return false;
  const std::span<std::uint8_t> descriptor =
      BuildDescriptor(*area, port, address, sub_address_length, sub_address, length);
  if (descriptor.empty()) return false;
  std::copy_n(data, length, descriptor.end() - length);
  return channel_.I2cTransfer(descriptor, {}) == STATUS_SUCCESS;
}

}  // namespace tvb

// The bridge's vendor requests for registers, GPIO and I2C.
#include "usb/control_channel.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>

#include "usb/i2c_control_word.h"
#include "usb/pool_array.h"

namespace tvb {
namespace {

// bRequest codes of the bridge. I2C uses the port number (write) or port + 4 (read).
constexpr std::uint8_t kI2cReadRequestOffset = 4;
// I2C ports 0 to 2 use requests 0 to 2 to write and 4 to 6 to read; for example, reading on port 2
// uses request 6. These stay clear of the GPIO and host-register codes from 8 up.
constexpr std::uint8_t kRequestGpioWrite = 8;
constexpr std::uint8_t kRequestGpioRead = 9;
constexpr std::uint8_t kRequestGpioWriteBank = 10;
constexpr std::uint8_t kRequestGpioReadBank = 11;
constexpr std::uint8_t kRequestHostRegisterWrite = 12;
constexpr std::uint8_t kRequestHostRegisterRead = 13;

// ParseI2cDescriptor rejects any port number of 3 or more.
constexpr std::uint8_t kI2cPorts = 3;
constexpr std::size_t kMaxHostRegisterBytes = 4;
// wLength is 16 bits. Longer GPIO spans are refused before the length is narrowed to 16 bits.
constexpr std::size_t kMaxRequestLength = UINT16_MAX;

// One I2C descriptor, checked against the bytes it was given in.
struct I2cDescriptor {
  std::uint8_t port = 0;
  std::uint8_t address = 0;
  std::uint8_t sub_address_length = 0;
  std::uint16_t sub_address = 0;  // wIndex: first byte + 256 x second byte
  std::uint8_t data_length = 0;
  // Index into the descriptor's own bytes where the data, or the room for it, begins.
  std::size_t data_offset = 0;
};

// For example, {1, 0x50, 2, 0x34, 0x12, 3, a, b, c} gives length_at 5, sub_address 0x1234 (low
// byte first), data_length 3 and data_offset 6, and needs at least 9 bytes. Extra trailing bytes
// are accepted, and so is a data length of 0.
std::optional<I2cDescriptor> ParseI2cDescriptor(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3) return std::nullopt;
  I2cDescriptor descriptor;
  descriptor.port = bytes[0];
  descriptor.address = bytes[1];
  descriptor.sub_address_length = bytes[2];
  if (descriptor.port >= kI2cPorts || descriptor.sub_address_length > 2) return std::nullopt;
  const std::size_t length_at = 3 + std::size_t{descriptor.sub_address_length};
  // There must be at least one byte after the sub-address to serve as the data length.
  if (bytes.size() <= length_at) return std::nullopt;
  for (std::size_t i = 0; i < descriptor.sub_address_length; ++i) {
    descriptor.sub_address |= static_cast<std::uint16_t>(bytes[3 + i] << (8 * i));
  }
  descriptor.data_length = bytes[length_at];
  descriptor.data_offset = length_at + 1;
  if (bytes.size() < descriptor.data_offset + descriptor.data_length) return std::nullopt;
  return descriptor;
}

}  // namespace

ControlChannel::ControlChannel(UsbTransport& transport, std::uint8_t i2c_speed)
    : transport_(transport) {
  // Going through SetI2cSpeed applies the revision-0 rule to the constructor's argument too.
  SetI2cSpeed(i2c_speed);
}

void ControlChannel::SetI2cSpeed(std::uint8_t code) {
  if (code == 3 && transport_.RevisionWord().IsRevision0()) code = 0;
  i2c_speed_ = code;
}

NTSTATUS ControlChannel::SetI2cOptions(std::uint8_t x, std::uint8_t y) {
  // For example, (1, 0) sets only no_stop_, (0, 1) sets only continuation_, and (0, 0) sets both.
  // The new values take effect in the next I2cTransfer, which loads them when it builds its
  // requests.
  const bool no_stop = (x == 1 && y == 0) || (x == 0 && y == 0);
  const bool continuation = (x == 0 && y == 0) || (x == 0 && y == 1);
  no_stop_ = no_stop;
  continuation_ = continuation;
  return STATUS_SUCCESS;
}

NTSTATUS ControlChannel::SendCopy(VendorRequest request, std::span<const std::uint8_t> bytes) {
  // The lower driver may hold the buffer while the caller's bytes are long gone.
  PoolArray<std::uint8_t> copy = PoolArray<std::uint8_t>::Make(bytes.size());
  if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
  std::copy(bytes.begin(), bytes.end(), copy.data());
  request.buffer = copy.data();
  return transport_.SendVendorRequest(request);
}

NTSTATUS ControlChannel::WriteHostRegister(std::uint16_t address,
                                           std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxHostRegisterBytes) return STATUS_INVALID_PARAMETER;
  std::lock_guard guard(mutex_);
  if (transport_.IsGone()) return STATUS_DEVICE_NOT_CONNECTED;
  VendorRequest request;
  request.request = kRequestHostRegisterWrite;
  // One enable bit per byte. For example, 3 bytes give 0b111, which is 0x0007.
  request.value = static_cast<std::uint16_t>((1u << bytes.size()) - 1);  // byte enables
  request.index = address;
  request.length = static_cast<std::uint16_t>(bytes.size());
  return SendCopy(request, bytes);
}

NTSTATUS ControlChannel::ReadHostRegister(std::uint16_t address, std::span<std::uint8_t> buffer) {
  if (buffer.empty() || buffer.size() > kMaxHostRegisterBytes) return STATUS_INVALID_PARAMETER;
  std::lock_guard guard(mutex_);
  if (transport_.IsGone()) return STATUS_DEVICE_NOT_CONNECTED;
  VendorRequest request;
  request.request = kRequestHostRegisterRead;
  request.value = static_cast<std::uint16_t>((1u << buffer.size()) - 1);
  request.index = address;
  request.length = static_cast<std::uint16_t>(buffer.size());
  request.direction_in = true;
  request.buffer = buffer.data();
  return transport_.SendVendorRequest(request);
}

NTSTATUS ControlChannel::WriteGpio(std::uint32_t direction_mask,
                                   std::span<const std::uint8_t> bytes, bool bank) {
  // An empty span is accepted and sent with a zero-length data stage.
  if (bytes.size() > kMaxRequestLength) return STATUS_INVALID_PARAMETER;
  std::lock_guard guard(mutex_);
  if (transport_.IsGone()) return STATUS_DEVICE_NOT_CONNECTED;
  VendorRequest request;
  request.request = bank ? kRequestGpioWriteBank : kRequestGpioWrite;
  // For example, mask 0x00120034 goes out as wValue 0x0012 and wIndex 0x0034.
  request.value = static_cast<std::uint16_t>(direction_mask >> 16);
  request.index = static_cast<std::uint16_t>(direction_mask & 0xFFFF);
  request.length = static_cast<std::uint16_t>(bytes.size());
  return SendCopy(request, bytes);
}

NTSTATUS ControlChannel::ReadGpio(std::uint32_t direction_mask, std::span<std::uint8_t> buffer,
                                  bool bank) {
  if (buffer.size() > kMaxRequestLength) return STATUS_INVALID_PARAMETER;
  std::lock_guard guard(mutex_);
  if (transport_.IsGone()) return STATUS_DEVICE_NOT_CONNECTED;
  VendorRequest request;
  request.request = bank ? kRequestGpioReadBank : kRequestGpioRead;
  // The read request carries only bits 23..16 and 7..0 of the mask.
  request.value = static_cast<std::uint16_t>((direction_mask >> 16) & 0xFF);
  request.index = static_cast<std::uint16_t>(direction_mask & 0xFF);
  request.length = static_cast<std::uint16_t>(buffer.size());
  request.direction_in = true;
  request.buffer = buffer.data();
  return transport_.SendVendorRequest(request);
}

NTSTATUS ControlChannel::I2cTransfer(std::span<const std::uint8_t> write,
                                     std::span<std::uint8_t> read) {
  std::optional<I2cDescriptor> write_part;
  std::optional<I2cDescriptor> read_part;
  // Each non-empty span must parse. Either span may be empty, but not both.
  if (!write.empty() && !(write_part = ParseI2cDescriptor(write))) return STATUS_INVALID_PARAMETER;
  if (!read.empty() && !(read_part = ParseI2cDescriptor(read))) return STATUS_INVALID_PARAMETER;
  if (!write_part && !read_part) return STATUS_INVALID_PARAMETER;

  std::lock_guard guard(mutex_);
  if (transport_.IsGone()) return STATUS_DEVICE_NOT_CONNECTED;
  // Read once under the lock, so the write and read requests encode their control words against
  // the same revision.
  const tvb::RevisionWord revision = transport_.RevisionWord();
  const auto request_for = [&](const I2cDescriptor& part, bool is_read) {
    VendorRequest request;
    request.request = static_cast<std::uint8_t>(part.port + (is_read ? kI2cReadRequestOffset : 0));
    // Speed and options are atomics set without the mutex. Their current values are read each time
    // a request is built.
    request.value = I2cControlWord{part.address,    part.sub_address_length, i2c_speed_.load(),
                                   no_stop_.load(), continuation_.load(),    is_read}
                        .Encode(revision);
    request.index = part.sub_address;
    // The data length is a single descriptor byte, so a transfer moves at most 255 bytes.
    request.length = part.data_length;
    request.direction_in = is_read;
    return request;
  };

  NTSTATUS status = STATUS_SUCCESS;
  if (write_part) {
    status = SendCopy(request_for(*write_part, false),
                      write.subspan(write_part->data_offset, write_part->data_length));
    // A read after a failed write would fetch from wherever the device's pointer stands.
    if (!NT_SUCCESS(status)) return status;
  }
  if (read_part) {
    VendorRequest request = request_for(*read_part, true);
    // The device fills the caller's read span just after its descriptor header.
    request.buffer = read.data() + read_part->data_offset;
    status = transport_.SendVendorRequest(request);
  }
  // The read's status is returned when there is a read; otherwise the write's status is returned.
  return status;
}

NTSTATUS ControlChannel::SelectAlternateSetting(InterfaceEntry entry,
                                                std::uint8_t alternate_setting) {
  // The same mutex as the vendor requests, so a setting change never interleaves with a transfer.
  std::lock_guard guard(mutex_);
  return transport_.SelectAlternateSetting(entry, alternate_setting);
}

}  // namespace tvb

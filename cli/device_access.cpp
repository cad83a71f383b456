// Device-access requests: each structure follows the 24-byte header; the data buffer has the
// structure's size, and a read's bytes come back at the structure's data offset.
#include "cli/device_access.h"

#include "cli/property_request.h"

namespace tvb::cli {

namespace {

// Property ids within DeviceAccess::kSet. Registers and GPIO pins use a separate id to read and to
// write; I2C reads and the speed query are sent with Get.
constexpr std::uint32_t kI2cRead = 1;
constexpr std::uint32_t kRegisterRead = 3;
constexpr std::uint32_t kRegisterWrite = 4;
constexpr std::uint32_t kI2cSpeed = 5;
constexpr std::uint32_t kGpioRead = 13;
constexpr std::uint32_t kGpioWrite = 14;

// Register request: size (u8), address (u16), register bytes.
constexpr std::size_t kRegisterBytes = 7;
// Offsets are counted from the start of the request structure. Stores add kHeader to them, while
// reads from data() and Load32 use them bare, because a read's bytes come back at the structure's
// data offset.
constexpr std::size_t kRegisterSize = 0;
constexpr std::size_t kRegisterAddress = 1;
constexpr std::size_t kRegisterData = 3;
// I2C request: port, address, sub-address length, two sub-address bytes, data length, data.
constexpr std::size_t kI2cBytes = 10;
// I2C request layout: two sub-address slots at 3 and 4, then the data length at 5, then up to
// kMaxBytes data bytes at 6 to 9. That fills kI2cBytes exactly.
constexpr std::size_t kI2cPort = 0;
constexpr std::size_t kI2cAddress = 1;
constexpr std::size_t kI2cSubLength = 2;
constexpr std::size_t kI2cSub = 3;
constexpr std::size_t kI2cLength = 5;
constexpr std::size_t kI2cData = 6;
// GPIO request: direction mask (u32), pin levels, byte count, bank flag.
constexpr std::size_t kGpioBytes = 10;
// The levels are a full u32 at 4 to 7, so the byte count and bank flag come after them at 8 and 9.
constexpr std::size_t kGpioMask = 0;
constexpr std::size_t kGpioLevels = 4;
constexpr std::size_t kGpioCount = 8;
constexpr std::size_t kGpioBank = 9;

constexpr std::size_t kHeader = PropertyRequest::kHeaderBytes;

// Assembles `count` bytes least significant first. For example, bytes 0x34, 0x12 at `offset` give
// 0x1234. Any count up to four fits the u32, and a count of 0 gives 0.
std::uint32_t Bytes(std::span<const std::uint8_t> data, std::size_t offset, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= std::uint32_t{data[offset + i]} << (8 * i);
  return value;
}

// A register request for `size` bytes at `address`.
PropertyRequest RegisterRequest(std::uint32_t id, std::uint16_t address, std::uint8_t size) {
  // Register requests use kSet for both reads and writes; only `id` tells them apart. The
  // structure and the data buffer are both kRegisterBytes long.
  PropertyRequest request =
      PropertyRequest::WithData(DeviceAccess::kSet, id, kRegisterBytes, kRegisterBytes);
  request.Store8(kHeader + kRegisterSize, size);
  // The address is stored low byte first. For example, 0x0A04 puts 0x04 at offset 1 and 0x0A at
  // offset 2.
  request.Store8(kHeader + kRegisterAddress, static_cast<std::uint8_t>(address));
  request.Store8(kHeader + kRegisterAddress + 1, static_cast<std::uint8_t>(address >> 8));
  return request;
}

}  // namespace

NTSTATUS DeviceAccess::ReadRegister(std::uint16_t address, std::uint8_t size,
                                    std::uint32_t* value) {
  // The size limit keeps kRegisterData + size within the 7-byte structure, so Bytes never reads
  // past the returned data.
  if (size > kMaxBytes) return STATUS_INVALID_PARAMETER;
  PropertyRequest request = RegisterRequest(kRegisterRead, address, size);
  const NTSTATUS status = request.Get(filter_);
  // `*value` is written only on success; a failed request leaves the caller's variable as it was.
  if (NT_SUCCESS(status)) *value = Bytes(request.data(), kRegisterData, size);
  return status;
}

NTSTATUS DeviceAccess::WriteRegister(std::uint16_t address, std::uint8_t size,
                                     std::uint32_t value) {
  if (size > kMaxBytes) return STATUS_INVALID_PARAMETER;
  PropertyRequest request = RegisterRequest(kRegisterWrite, address, size);
  // All four data bytes are stored whatever `size` is; kRegisterData + 4 ends exactly at
  // kRegisterBytes.
  request.Store32(kHeader + kRegisterData, value);
  return request.Set(filter_);
}

NTSTATUS DeviceAccess::ReadI2c(std::uint8_t port, std::uint8_t address,
                               std::span<const std::uint8_t> sub, std::uint8_t length,
                               std::vector<std::uint8_t>* bytes) {
  // These limits keep the sub-address within slots 3 and 4, and the read data within offsets 6 to
  // 9 of the 10-byte structure.
  if (sub.size() > kMaxSubAddress || length > kMaxBytes) return STATUS_INVALID_PARAMETER;
  PropertyRequest request = PropertyRequest::WithData(kSet, kI2cRead, kI2cBytes, kI2cBytes);
  request.Store8(kHeader + kI2cPort, port);
  request.Store8(kHeader + kI2cAddress, address);
  request.Store8(kHeader + kI2cSubLength, static_cast<std::uint8_t>(sub.size()));
  // Slots beyond sub.size() keep whatever WithData put there; the length byte stored above says
  // how many of them count.
  for (std::size_t i = 0; i < sub.size(); ++i) request.Store8(kHeader + kI2cSub + i, sub[i]);
  request.Store8(kHeader + kI2cLength, length);
  const NTSTATUS status = request.Get(filter_);
  if (NT_SUCCESS(status)) {
    // Exactly `length` bytes are copied from the returned structure's data field; a length of 0
    // leaves `bytes` empty.
    bytes->assign(request.data().begin() + kI2cData, request.data().begin() + kI2cData + length);
  }
  return status;
}

NTSTATUS DeviceAccess::GetI2cSpeed(std::uint8_t* code) {
  // There is no request structure, only a one-byte data buffer; the speed code comes back in it as
  // it is.
  PropertyRequest request = PropertyRequest::WithData(kSet, kI2cSpeed, 0, 1);
  const NTSTATUS status = request.Get(filter_);
  if (NT_SUCCESS(status)) *code = request.data()[0];
  return status;
}

NTSTATUS DeviceAccess::ReadGpio(std::uint32_t direction, bool bank, std::uint32_t* levels) {
  PropertyRequest request = PropertyRequest::WithData(kSet, kGpioRead, kGpioBytes, kGpioBytes);
  request.Store32(kHeader + kGpioMask, direction);
  // The byte count is always kMaxBytes, so all 32 pin levels are transferred.
  request.Store8(kHeader + kGpioCount, kMaxBytes);
  request.Store8(kHeader + kGpioBank, bank ? 1 : 0);
  const NTSTATUS status = request.Get(filter_);
  if (NT_SUCCESS(status)) *levels = request.Load32(kGpioLevels);
  return status;
}

NTSTATUS DeviceAccess::WriteGpio(std::uint32_t direction, std::uint32_t levels, bool bank) {
  PropertyRequest request = PropertyRequest::WithData(kSet, kGpioWrite, kGpioBytes, kGpioBytes);
  request.Store32(kHeader + kGpioMask, direction);
  // Write shares the read's layout; the levels field carries the values to set instead of
  // receiving them.
  request.Store32(kHeader + kGpioLevels, levels);
  request.Store8(kHeader + kGpioCount, kMaxBytes);
  request.Store8(kHeader + kGpioBank, bank ? 1 : 0);
  return request.Set(filter_);
}

}  // namespace tvb::cli

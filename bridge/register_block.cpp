// Register-block accesses as single I2C transfers on port 0.
#include "bridge/register_block.h"

#include <array>
#include <mutex>

#include "bridge/field.h"

namespace tvb {

namespace {

// Widest register value in bytes; the byte arrays below are sized for it.
constexpr std::uint32_t kMaxWidth = 4;

}  // namespace

RegisterBlock::RegisterBlock(I2cPort& port, std::uint8_t i2c_address, std::uint8_t address_bytes)
    : port_(port), i2c_address_(i2c_address), address_bytes_(address_bytes) {}

// The low byte goes first. With address_bytes 2, register 0x1234 is sent as 34 12; with 1, only 34
// is sent.
RegisterBlock::SubAddress RegisterBlock::SubAddressOf(std::uint16_t address) const {
  return SubAddress{
      {static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8)},
      address_bytes_};
}

NTSTATUS RegisterBlock::ReadValue(std::uint16_t address, std::uint32_t width,
                                  std::uint32_t& value) {
  std::array<std::uint8_t, kMaxWidth> bytes{};
  const SubAddress sub = SubAddressOf(address);
  bool ok = false;
  {
    // The mutex covers only the transfer. The bytes are assembled afterwards from the local array.
    std::lock_guard guard(mutex_);
    ok = port_.Read(i2c_address_, sub.length, sub.bytes, width, bytes.data());
  }
  // Zeroed before the failure check, so a failed read leaves 0.
  value = 0;
  if (!ok) return STATUS_UNSUCCESSFUL;
  // Least significant byte first: 78 56 34 12 at width 4 gives 0x12345678.
  for (std::uint32_t i = 0; i < width; ++i)
    value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return STATUS_SUCCESS;
}

NTSTATUS RegisterBlock::ReadByte(std::uint16_t address, std::uint8_t& value) {
  std::uint32_t word = 0;
  const NTSTATUS status = ReadValue(address, 1, word);
  value = static_cast<std::uint8_t>(word);
  return status;
}

NTSTATUS RegisterBlock::WriteValue(std::uint16_t address, std::uint32_t width,
                                   std::uint32_t value) {
  std::lock_guard guard(mutex_);
  return WriteValueHeld(address, width, value);
}

NTSTATUS RegisterBlock::WriteValueHeld(std::uint16_t address, std::uint32_t width,
                                       std::uint32_t value) {
  std::array<std::uint8_t, kMaxWidth> bytes{};
  for (std::uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  const SubAddress sub = SubAddressOf(address);
  // Takes no lock itself; WriteValue and the read-modify-writes call it with the mutex held.
  if (!port_.Write(i2c_address_, sub.length, sub.bytes, width, bytes.data())) {
    return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

void RegisterBlock::ModifyValue(std::uint16_t address, std::uint32_t width, std::uint32_t mask,
                                std::uint32_t bits) {
  // The mutex is recursive, so ReadValue and WriteValue can take it again inside this hold.
  std::lock_guard guard(mutex_);
  std::uint32_t old = 0;
  if (!NT_SUCCESS(ReadValue(address, width, old))) return;
  // For example, old 0xF0 with mask 0x30 and bits 0x10 writes 0xD0. The write's status is dropped.
  WriteValue(address, width, (old & ~mask) | bits);
}

NTSTATUS RegisterBlock::SetField(std::uint16_t address, std::uint32_t width, std::uint32_t low,
                                 std::uint32_t high, std::uint32_t value) {
  const std::uint32_t bit_count = width * 8;
  // At width 1 the valid bits are 0..7, so high 8 fails here before any transfer.
  if (low >= bit_count || high >= bit_count) return STATUS_UNSUCCESSFUL;
  std::lock_guard guard(mutex_);
  std::uint32_t old = 0;
  const NTSTATUS status = ReadValue(address, width, old);
  if (!NT_SUCCESS(status)) return status;
  return WriteValue(address, width, MergeField(old, low, high, value));
}

}  // namespace tvb

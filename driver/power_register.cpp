// Reads and writes of the bridge's power register.
#include "driver/power_register.h"

#include <array>

namespace tvb {

// Packs the four bytes read from the register lowest first, so bytes 01 02 03 04 give 0x04030201.
// A failed read leaves value untouched.
NTSTATUS PowerRegister::Read(std::uint32_t& value) {
  std::array<std::uint8_t, 4> bytes{};
  const NTSTATUS status = channel_.ReadHostRegister(kAddress, bytes);
  if (!NT_SUCCESS(status)) return status;
  value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return STATUS_SUCCESS;
}

// Splits value lowest byte first, the order Read reassembles, so writing back a value just read
// leaves the register unchanged.
NTSTATUS PowerRegister::Write(std::uint32_t value) {
  const std::array<std::uint8_t, 4> bytes = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return channel_.WriteHostRegister(kAddress, bytes);
}

NTSTATUS PowerRegister::ClearBits(std::uint32_t bits) {
  std::uint32_t value = 0;
  const NTSTATUS status = Read(value);
  if (!NT_SUCCESS(status)) return status;
  // For example, a read of 0x1FF with bits 0x17F writes 0x080.
  return Write(value & ~bits);
}

NTSTATUS PowerRegister::SetTunerProgrammingBit(bool on) {
  std::uint32_t value = 0;
  const NTSTATUS status = Read(value);
  if (!NT_SUCCESS(status)) return status;
  const bool is_on = (value & kTunerProgrammingBit) != 0;
  if (is_on == on) return STATUS_SUCCESS;
  // For example, a read of 0x100 with on set writes 0x101.
  return Write(on ? value | kTunerProgrammingBit : value & ~kTunerProgrammingBit);
}

}  // namespace tvb

// Host register accesses of the stream engines.
#include "streaming/stream_registers.h"

#include <array>

namespace tvb {

// Assembles the four returned bytes least significant first, so bytes 01 02 03 04 give 0x04030201.
// On a failed read `value` is left as the caller passed it.
NTSTATUS StreamRegisters::Read(std::uint16_t address, std::uint32_t& value) {
  std::array<std::uint8_t, 4> bytes{};
  const NTSTATUS status = channel_.ReadHostRegister(address, bytes);
  if (!NT_SUCCESS(status)) return status;
  value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return STATUS_SUCCESS;
}

// Splits `value` least significant byte first, mirroring Read, so a value read and written back
// keeps its byte order.
NTSTATUS StreamRegisters::Write(std::uint16_t address, std::uint32_t value) {
  const std::array<std::uint8_t, 4> bytes = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return channel_.WriteHostRegister(address, bytes);
}

// ORs `bits` into the current value. For example, a read of 0x09 with bits 0x10 writes 0x19.
NTSTATUS StreamRegisters::SetBits(std::uint16_t address, std::uint32_t bits) {
  std::uint32_t value = 0;
  const NTSTATUS status = Read(address, value);
  if (!NT_SUCCESS(status)) return status;
  return Write(address, value | bits);
}

// Masks `bits` out of the current value. For example, a read of 0x19 with bits 0x08 writes 0x11.
NTSTATUS StreamRegisters::ClearBits(std::uint16_t address, std::uint32_t bits) {
  std::uint32_t value = 0;
  const NTSTATUS status = Read(address, value);
  if (!NT_SUCCESS(status)) return status;
  return Write(address, value & ~bits);
}

}  // namespace tvb

// Bus cycles of the encoder's host port.
#include "encoder/encoder_host_port.h"

#include "encoder/host_port_word.h"
#include "platform/kernel/clock.h"

namespace tvb {

namespace {

constexpr bool kRegisterSpace = true;
constexpr bool kMemorySpace = false;
constexpr std::uint32_t kDataBytes = 4;

constexpr std::uint8_t ByteOf(std::uint32_t value, std::uint32_t k) {
  return static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

// Both words go out with the write directions, so the host drives the data pins. The select word
// presents index, space and byte, and the strobe word makes the encoder take them.
void EncoderHostPort::WriteCycle(std::uint32_t index, bool register_space, std::uint8_t data) {
  gpio_.WriteParallel(HostPortWord::kWriteDirections,
                      HostPortWord::Select(index, register_space, data));
  gpio_.WriteParallel(HostPortWord::kWriteDirections,
                      HostPortWord::Strobe(index, register_space, data));
}

void EncoderHostPort::WriteData(bool register_space, std::uint32_t value) {
  // Data bytes go into cycles 0 to 3, least significant first: 0x11223344 sends 0x44, 0x33, 0x22,
  // 0x11.
  for (std::uint32_t k = 0; k < kDataBytes; ++k) WriteCycle(k, register_space, ByteOf(value, k));
}

std::uint8_t EncoderHostPort::ReadByte(std::uint32_t index, bool register_space) {
  // The read directions leave the data pins to the encoder, so the select word carries no data.
  gpio_.WriteParallel(HostPortWord::kReadDirections,
                      HostPortWord::Select(index, register_space, 0));
  gpio_.WriteParallel(HostPortWord::kReadDirections,
                      HostPortWord::ReadStrobe(index, register_space));
  // Starting from 0 means a sample that brings nothing back cannot leave earlier levels behind.
  std::uint32_t levels = 0;
  gpio_.ReadParallel(HostPortWord::kReadDirections, levels);
  // The read cycle is ended before the byte is decoded, so the bus is not left in the middle of a
  // strobe.
  gpio_.WriteParallel(HostPortWord::kReadDirections, HostPortWord::EndRead());
  return HostPortWord::DataOf(levels);
}

void EncoderHostPort::WaitReady() {
  std::uint32_t levels = 0;
  gpio_.ReadParallel(HostPortWord::kPollDirections, levels);
  // One read plus up to 102 re-reads 10 us apart comes to about 1 ms at most. After that the
  // access continues as if ready.
  for (std::uint32_t poll = 0; poll < kReadyPolls && !HostPortWord::IsReady(levels); ++poll) {
    Clock::StallMicroseconds(kReadyPollUs);
    // The levels are cleared before every sample, for the same reason as in ReadByte.
    levels = 0;
    gpio_.ReadParallel(HostPortWord::kPollDirections, levels);
  }
}

void EncoderHostPort::WriteIdle() {
  gpio_.WriteParallel(HostPortWord::kWriteDirections, HostPortWord::kIdle);
}

void EncoderHostPort::RegisterWrite(std::uint16_t address, std::uint32_t value) {
  WriteData(kRegisterSpace, value);
  // The data cycles come first. The start cycle, which carries the write opcode instead of data,
  // comes last, after both address bytes.
  WriteCycle(HostPortWord::kAddressLow, kRegisterSpace, ByteOf(address, 0));
  WriteCycle(HostPortWord::kAddressHigh, kRegisterSpace, ByteOf(address, 1));
  WriteCycle(HostPortWord::kStart, kRegisterSpace, HostPortWord::kRegisterWrite);
  WaitReady();
}

std::uint32_t EncoderHostPort::RegisterRead(std::uint16_t address) {
  WriteCycle(HostPortWord::kAddressLow, kRegisterSpace, ByteOf(address, 0));
  WriteCycle(HostPortWord::kAddressHigh, kRegisterSpace, ByteOf(address, 1));
  // There are no data cycles here. The encoder fetches the value after the start cycle and the
  // wait, and then the four bytes are read least significant first.
  WriteCycle(HostPortWord::kStart, kRegisterSpace, HostPortWord::kRegisterRead);
  WaitReady();
  std::uint32_t value = 0;
  for (std::uint32_t k = 0; k < kDataBytes; ++k) {
    value |= static_cast<std::uint32_t>(ReadByte(k, kRegisterSpace)) << (8 * k);
  }
  return value;
}

void EncoderHostPort::StartMemoryAccess(std::uint32_t address, bool write) {
  // Memory addresses need more than 16 bits. The masked bits above 15 therefore share the
  // low-address cycle with the write flag, and the start cycle carries bits 0-7 instead of an
  // opcode.
  const auto top = static_cast<std::uint8_t>((address >> 16) & HostPortWord::kMemoryTopMask);
  WriteCycle(HostPortWord::kAddressLow, kMemorySpace,
             write ? static_cast<std::uint8_t>(top | HostPortWord::kMemoryWriteBit) : top);
  WriteCycle(HostPortWord::kAddressHigh, kMemorySpace, ByteOf(address, 1));
  // Writing word 0x012345 sends (0x01 & kMemoryTopMask) | kMemoryWriteBit, then 0x23, then 0x45.
  WriteCycle(HostPortWord::kStart, kMemorySpace, ByteOf(address, 0));
  WaitReady();
}

void EncoderHostPort::MemoryWrite(std::uint32_t address, std::uint32_t value) {
  // The data is loaded first because the start cycle in StartMemoryAccess launches the write.
  WriteData(kMemorySpace, value);
  StartMemoryAccess(address, true);
}

// The memory data bytes come most significant first.
std::uint32_t EncoderHostPort::MemoryRead(std::uint32_t address) {
  StartMemoryAccess(address, false);
  std::uint32_t value = 0;
  // k runs from 4 down to 1, so byte 3 is read first, yet each byte still lands at bits 8*(k-1).
  for (std::uint32_t k = kDataBytes; k > 0; --k) {
    value |= static_cast<std::uint32_t>(ReadByte(k - 1, kMemorySpace)) << (8 * (k - 1));
  }
  return value;
}

}  // namespace tvb

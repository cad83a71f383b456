// The registers every DRX chip of ours has in the same place. A register address is 32 bits:
//   bits 28..31  access flags (0xC for normal accesses)
//   bits 22..27  block      bits 16..21  bank      bits 0..14  word offset in the bank
// Block 0 (system), bank 0: 0x0000, 0x0001 identity, low and high word; 0x0002 clock reset
//   (0x000F resets every clock domain); 0x0003 power mode.
// Block 1 (host interface), bank 0: 0x0000 control (1 starts it), 0x0001 status (bit 2 command
//   busy, bit 3 transfer busy).
// Block 2 (sequencer), bank 0: 0x0000 command (0 stop, 1 run), 0x0001 state.
// Block 4 (demodulator core): banks 2 to 5 are reached through the host interface.
#pragma once

#include <cstdint>

namespace tvb::drx::reg {

constexpr std::uint32_t Address(std::uint32_t block, std::uint32_t bank, std::uint32_t offset) {
  return block << 22 | bank << 16 | offset;
}
constexpr std::uint32_t BlockOf(std::uint32_t address) {
  return address >> 22 & 0x3F;
}
constexpr std::uint32_t BankOf(std::uint32_t address) {
  return address >> 16 & 0x3F;
}

inline constexpr std::uint32_t kIdentityLow = Address(0, 0, 0x0000);
inline constexpr std::uint32_t kClockReset = Address(0, 0, 0x0002);
inline constexpr std::uint32_t kPowerMode = Address(0, 0, 0x0003);
inline constexpr std::uint16_t kResetAllClocks = 0x000F;

inline constexpr std::uint32_t kHostControl = Address(1, 0, 0x0000);
inline constexpr std::uint32_t kHostStatus = Address(1, 0, 0x0001);
inline constexpr std::uint16_t kHostBusy = 0x000C;
inline constexpr std::uint16_t kHostStart = 1;

inline constexpr std::uint32_t kSequencerCommand = Address(2, 0, 0x0000);
inline constexpr std::uint16_t kSequencerStop = 0;
inline constexpr std::uint16_t kSequencerRun = 1;

// Banks 2..5 of block 4 sit behind the host interface.
constexpr bool BehindHostInterface(std::uint32_t address) {
  return BlockOf(address) == 4 && BankOf(address) >= 2 && BankOf(address) <= 5;
}

}  // namespace tvb::drx::reg

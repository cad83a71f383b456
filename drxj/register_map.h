// The DRX-J's registers as the library uses them. A register address is 32 bits:
//   bits 28..31  access flags (not part of the register's address; 0xC for normal accesses)
//   bits 22..27  block      bits 16..21  bank      bits 0..14  word offset in the bank
// Registers are 16 bits wide; block writes and reads go to consecutive offsets.
// On the wire every transfer starts with the 4-byte long-address header:
//   byte 0 = (address << 1) | 1 (low 8 bits), byte 1 = bits 16..23, byte 2 = bits 24..31,
//   byte 3 = bits 7..14
// then the data, each word high byte first (as in the microcode image). A read is that header
// alone, then the read.
//
// Block 0 (system), bank 0:
//   0x0000, 0x0001  identity, low and high word (0x039500D9 for the DRX-J)
//   0x0002          clock reset: writing 0x000F resets every clock domain (the sequencer
//                   stops, the host interface and the demodulator go idle, the chip powers up)
//   0x0003          power mode (the library's power modes; 9..16 and 255 are down)
// Block 1 (host interface):
//   bank 0, 0x0000  control: 1 starts the host interface
//   bank 0, 0x0001  status: bit 2 command busy, bit 3 transfer busy
//   bank 3          the host interface's program memory (the library's patch at 0x0300)
// Block 2 (sequencer):
//   bank 0, 0x0000  command: 0 stops the sequencer, 1 runs its program
//   bank 0, 0x0001  state: 0 stopped, 1 running, 2 program refused
//   banks 1..3      program memory, written only while the sequencer stands
// Block 4 (demodulator core), banks 2 to 5 reached through the host interface (the library
//   waits until its status shows neither bit 2 nor bit 3 before every access):
//   bank 2 channel:  0x0000 standard (1 8-VSB, 9 J.83 Annex B); 0x0001, 0x0002 channel
//                    frequency in kHz, low and high word; 0x0003 intermediate frequency in
//                    kHz; 0x0004 spectrum mirror (0 normal, 1 mirrored, 2 automatic);
//                    0x0005 constellation (0 automatic, 64, 256); 0x0006, 0x0007 symbol rate
//                    in symbols per second, low and high word; 0x0008 start: 1 begins the
//                    acquisition of the channel programmed above
//   bank 3 status:   0x0000 lock, 0x0001 modulation error ratio in tenths of a dB, 0x0002 RF
//                    level in dBuV (the words of drx/demod_status.h); 0x0003 constellation
//                    found (8 VSB, 64, 256)
//   bank 4 output:   0x0000 transport-stream output control (bit 0 enable, 1 parity bytes,
//                    2 parallel, 3..7 invert data, error, start, valid, clock, 8 static
//                    clock, 9 byte-wide start); 0x0001, 0x0002 bit rate, low and high word
#pragma once

#include <cstdint>

#include "drx/family_registers.h"

namespace tvb::drxj::reg {

// The family's system, host-interface and sequencer registers.
using namespace drx::reg;

inline constexpr std::uint32_t kHostPatch = Address(1, 3, 0x0300);

inline constexpr std::uint32_t kStandard = Address(4, 2, 0x0000);
inline constexpr std::uint32_t kChannel = Address(4, 2, 0x0001);  // 7 words from here on
inline constexpr std::uint32_t kStart = Address(4, 2, 0x0008);
inline constexpr std::uint32_t kLock = Address(4, 3, 0x0000);
inline constexpr std::uint32_t kMer = Address(4, 3, 0x0001);
inline constexpr std::uint32_t kRfLevel = Address(4, 3, 0x0002);
inline constexpr std::uint32_t kConstellationFound = Address(4, 3, 0x0003);
inline constexpr std::uint32_t kOutputControl = Address(4, 4, 0x0000);  // 3 words

}  // namespace tvb::drxj::reg

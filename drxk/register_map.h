// The DRX-K's registers as the library uses them. A register address is 32 bits:
//   bits 28..31  access flags (0xC for normal accesses)
//   bits 22..27  block      bits 16..21  bank      bits 0..14  word offset in the bank
// Registers are 16 bits wide; block writes and reads go to consecutive offsets, and every
// transfer starts with the long-address header of drx/register_access.h's users.
//
// Block 0 (system), bank 0:
//   0x0000, 0x0001  identity, low and high word (0x0392004B for the DRX-K)
//   0x0002          clock reset: 0x000F resets every clock domain (sequencer and both cores
//                   stop, the host interface and the demodulator go idle)
//   0x0003          power mode (0..8 up; 9..16 and 255 down)
// Block 1 (host interface), bank 0: 0x0000 control (1 starts it), 0x0001 status (bit 2 command
//   busy, bit 3 transfer busy)
// Block 2 (sequencer): bank 0 0x0000 command (0 stop, 1 run), 0x0001 state (0 stopped,
//   1 running, 2 program refused); banks 2 and 3 its program memory
// Block 14 (COFDM core) and block 15 (QAM core): banks 2 and 3 their program memories
// Block 4 (demodulator control), banks 2 to 5 behind the host interface:
//   bank 2 channel: 0x0000 standard (0 DVB-T, 8 J.83 Annex A); 0x0001, 0x0002 frequency in
//                   kHz, low and high word; 0x0003 IF in kHz; 0x0004 spectrum mirror (0
//                   normal, 1 mirrored, 2 automatic); 0x0005 DVB-T bandwidth in MHz (6, 7,
//                   8); 0x0006 DVB-C constellation (0 automatic, 16, 32, 64, 128, 256);
//                   0x0007, 0x0008 DVB-C symbol rate in symbols per second, low and high
//                   word; 0x0009 DVB-T stream priority (1 high, 0 low); 0x000A start: 1
//                   begins the acquisition of the channel programmed above
//   bank 3 status:  0x0000 lock, 0x0001 MER, 0x0002 RF level (drx/demod_status.h);
//                   0x0003 constellation found (4, 16, 32, 64, 128, 256)
//   bank 4 output:  0x0000 transport-stream output control (bit 0 enable, 1 parity bytes,
//                   2 parallel, 3..7 invert data, error, start, valid, clock, 8 static clock);
//                   0x0001, 0x0002 bit rate in bits per second, low and high word
#pragma once

#include <cstdint>

#include "drx/family_registers.h"

namespace tvb::drxk::reg {

// The family's system, host-interface and sequencer registers.
using namespace drx::reg;

inline constexpr std::uint32_t kIdentity = 0x0392004B;

inline constexpr std::uint32_t kStandard = Address(4, 2, 0x0000);
inline constexpr std::uint32_t kChannel = Address(4, 2, 0x0001);  // 9 words from here on
inline constexpr std::uint32_t kStart = Address(4, 2, 0x000A);
inline constexpr std::uint32_t kStatus = Address(4, 3, 0x0000);  // 4 words
inline constexpr std::uint32_t kRfLevel = Address(4, 3, 0x0002);
inline constexpr std::uint32_t kOutputControl = Address(4, 4, 0x0000);  // 3 words

// Channel register values.
inline constexpr std::uint16_t kMirrorAutomatic = 2;
inline constexpr std::uint16_t kConstellationAutomatic = 0;
inline constexpr std::uint16_t kStartAcquisition = 1;

}  // namespace tvb::drxk::reg

// The bridge's USB personalities and the boards built on them. Each interface of the bridge
// carries one stream (or the interrupt/IR endpoints); which interfaces exist, in which order,
// is set by the strap pins. A configuration is described as that list of roles and expanded
// here into alternate settings and endpoints from the bridge's own endpoint table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/board_description.h"

namespace tvb::sim {

enum class InterfaceRole : std::uint8_t {
  kInterrupt,  // bridge status interrupts
  kTs1,        // transport stream input 1
  kTs2,        // transport stream input 2
  kAudio,      // PCM audio
  kVideo,      // BT.656 video
  kVbi,        // raw VBI lines
  kHanc,       // ancillary data (captions, embedded audio)
  kIr,         // infrared receiver
};

// One configuration with one interface per role, in the order given; interface numbers
// count up from `first_interface_number` (1 on bridges of a non-zero revision, 0 on
// revision-0 parts).
ConfigurationLayout MakeConfiguration(std::uint8_t value, std::span<const InterfaceRole> roles,
                                      std::uint8_t first_interface_number, BusSpeed speed);

// The endpoint of a role's interface at a bus speed, as its setting 0 describes it (the
// address is the same in every setting).
EndpointLayout StreamEndpointOf(InterfaceRole role, BusSpeed speed);

// A board whose bridge is strapped `strap`: the bus speed and the configurations follow from
// the strap pins and the bridge revision (`identity.bcd_device`, 0 for revision 0), as
// StrapLayout gives them.
BoardDescription MakeBoard(std::string name, UsbIdentity identity, std::uint32_t strap);

// The bulk OUT endpoint on which a bridge with an external encoder takes the encoder's
// firmware as GPIO words to replay.
inline constexpr std::uint8_t kEncoderFirmwareEndpoint = 0x05;

// A board with an external encoder: setting 1 of its ancillary interface carries the
// encoder-firmware endpoint instead of the ancillary data (boards with an encoder take their
// audio from the audio interface). Boards without an ancillary interface are left alone.
void AddEncoderFirmwareEndpoint(BoardDescription& board);

// The ATSC hybrid receiver of boards/atsc-hybrid.board, built in from that file: analog
// capture and one transport stream on a high-speed bridge of a non-zero revision, strapped
// 0x85 (interrupt, TS1, audio, video, VBI and ancillary interfaces, numbered 1 to 6).
BoardDescription AtscHybridBoard();

// The board every user gets when no other is named: AtscHybridBoard().
BoardDescription DefaultBoard();

}  // namespace tvb::sim

// The bridge's endpoint table and the boards built from it.
#include "sim/board_layouts.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "sim/board_file.h"
#include "sim/default_board_text.h"
#include "sim/strap_layout.h"

namespace tvb::sim {
namespace {

using usbstack::PipeType;

// One alternate setting of one role at one bus speed. Isochronous settings 0 carry no
// bandwidth; the bulk streams (VBI, ancillary) stream in setting 0, as bulk endpoints
// reserve no bandwidth. Packet sizes are bytes per transaction, times `transactions` per
// microframe for the high-bandwidth video settings.
struct SettingRow {
  InterfaceRole role;
  BusSpeed speed;
  std::uint8_t setting;
  std::uint8_t endpoint;
  PipeType type;
  std::uint16_t packet;
  std::uint8_t transactions;
  std::uint8_t interval;
};

constexpr BusSpeed kHs = BusSpeed::kHigh;
constexpr BusSpeed kFs = BusSpeed::kFull;
constexpr PipeType kIso = PipeType::kIsochronous;
constexpr PipeType kBulk = PipeType::kBulk;
constexpr PipeType kIntr = PipeType::kInterrupt;

constexpr std::array kSettingRows = {
    // Interrupt endpoint: every 1 ms (bInterval 4 = 8 microframes at high speed).
    SettingRow{InterfaceRole::kInterrupt, kHs, 0, 0x81, kIntr, 4, 1, 4},
    SettingRow{InterfaceRole::kInterrupt, kFs, 0, 0x81, kIntr, 4, 1, 1},
    // Video: 1, 2 or 3 x 1024 bytes per microframe for output widths up to 180, 360, 720.
    SettingRow{InterfaceRole::kVideo, kHs, 0, 0x82, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kVideo, kHs, 1, 0x82, kIso, 1024, 1, 1},
    SettingRow{InterfaceRole::kVideo, kHs, 2, 0x82, kIso, 1024, 2, 1},
    SettingRow{InterfaceRole::kVideo, kHs, 3, 0x82, kIso, 1024, 3, 1},
    SettingRow{InterfaceRole::kVideo, kFs, 0, 0x82, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kVideo, kFs, 1, 0x82, kIso, 1023, 1, 1},
    // Audio: 48 kHz stereo PCM needs 24 bytes per microframe, 192 per frame.
    SettingRow{InterfaceRole::kAudio, kHs, 0, 0x83, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kAudio, kHs, 1, 0x83, kIso, 256, 1, 1},
    SettingRow{InterfaceRole::kAudio, kFs, 0, 0x83, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kAudio, kFs, 1, 0x83, kIso, 256, 1, 1},
    // VBI lines on bulk.
    SettingRow{InterfaceRole::kVbi, kHs, 0, 0x84, kBulk, 512, 1, 0},
    SettingRow{InterfaceRole::kVbi, kFs, 0, 0x84, kBulk, 64, 1, 0},
    // Ancillary data on bulk; setting 1 is the one chosen for audio carried as ancillary data.
    SettingRow{InterfaceRole::kHanc, kHs, 0, 0x85, kBulk, 512, 1, 0},
    SettingRow{InterfaceRole::kHanc, kHs, 1, 0x85, kBulk, 512, 1, 0},
    SettingRow{InterfaceRole::kHanc, kFs, 0, 0x85, kBulk, 64, 1, 0},
    SettingRow{InterfaceRole::kHanc, kFs, 1, 0x85, kBulk, 64, 1, 0},
    // Transport streams: whole 188-byte packets per microframe; setting 4 is the full rate.
    SettingRow{InterfaceRole::kTs1, kHs, 0, 0x86, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kTs1, kHs, 1, 0x86, kIso, 188, 1, 1},
    SettingRow{InterfaceRole::kTs1, kHs, 2, 0x86, kIso, 376, 1, 1},
    SettingRow{InterfaceRole::kTs1, kHs, 3, 0x86, kIso, 752, 1, 1},
    SettingRow{InterfaceRole::kTs1, kHs, 4, 0x86, kIso, 940, 1, 1},
    SettingRow{InterfaceRole::kTs1, kFs, 0, 0x86, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kTs1, kFs, 1, 0x86, kIso, 940, 1, 1},
    SettingRow{InterfaceRole::kTs2, kHs, 0, 0x87, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kTs2, kHs, 1, 0x87, kIso, 188, 1, 1},
    SettingRow{InterfaceRole::kTs2, kHs, 2, 0x87, kIso, 376, 1, 1},
    SettingRow{InterfaceRole::kTs2, kHs, 3, 0x87, kIso, 752, 1, 1},
    SettingRow{InterfaceRole::kTs2, kHs, 4, 0x87, kIso, 940, 1, 1},
    SettingRow{InterfaceRole::kTs2, kFs, 0, 0x87, kIso, 0, 1, 1},
    SettingRow{InterfaceRole::kTs2, kFs, 1, 0x87, kIso, 940, 1, 1},
    // Infrared receiver.
    SettingRow{InterfaceRole::kIr, kHs, 0, 0x88, kIntr, 4, 1, 4},
    SettingRow{InterfaceRole::kIr, kFs, 0, 0x88, kIntr, 4, 1, 1},
};

InterfaceLayout MakeInterface(std::uint8_t number, InterfaceRole role, BusSpeed speed) {
  InterfaceLayout interface;
  interface.number = number;
  for (const SettingRow& row : kSettingRows) {
    if (row.role != role || row.speed != speed) continue;
    interface.settings.push_back(AlternateSettingLayout{
        row.setting,
        {EndpointLayout{row.endpoint, row.type, row.packet, row.transactions, row.interval}}});
  }
  return interface;
}

}  // namespace

ConfigurationLayout MakeConfiguration(std::uint8_t value, std::span<const InterfaceRole> roles,
                                      std::uint8_t first_interface_number, BusSpeed speed) {
  ConfigurationLayout configuration;
  configuration.value = value;
  std::uint8_t number = first_interface_number;
  for (const InterfaceRole role : roles) {
    configuration.interfaces.push_back(MakeInterface(number++, role, speed));
  }
  return configuration;
}

EndpointLayout StreamEndpointOf(InterfaceRole role, BusSpeed speed) {
  for (const SettingRow& row : kSettingRows) {
    if (row.role == role && row.speed == speed) {
      return EndpointLayout{row.endpoint, row.type, row.packet, row.transactions, row.interval};
    }
  }
  return {};
}

BoardDescription MakeBoard(std::string name, UsbIdentity identity, std::uint32_t strap) {
  BoardDescription board;
  board.name = std::move(name);
  board.identity = std::move(identity);
  board.strap = strap;
  StrapLayout layout = StrapLayout::For(board.IsRevisionZero(), strap);
  board.speed = layout.speed;
  board.configurations = std::move(layout.configurations);
  return board;
}

void AddEncoderFirmwareEndpoint(BoardDescription& board) {
  const EndpointLayout ancillary = StreamEndpointOf(InterfaceRole::kHanc, board.speed);
  for (ConfigurationLayout& configuration : board.configurations) {
    for (InterfaceLayout& interface : configuration.interfaces) {
      for (AlternateSettingLayout& setting : interface.settings) {
        if (setting.number != 1 || setting.endpoints.empty() ||
            setting.endpoints.front().address != ancillary.address) {
          continue;
        }
        setting.endpoints = {EndpointLayout{kEncoderFirmwareEndpoint, PipeType::kBulk,
                                            ancillary.max_packet_size, 1, 0}};
      }
    }
  }
}

BoardDescription AtscHybridBoard() {
  std::string error;
  std::optional<BoardFile> file =
      BoardFile::Parse(kDefaultBoardText, BoardFile::DefaultDirectory(), &error);
  // The text is the shipped file, checked by the board tests; a build from a broken file
  // must not pass for working.
  if (!file) {
    std::fprintf(stderr, "built-in atsc-hybrid board: %s\n", error.c_str());
    std::abort();
  }
  return std::move(file->board);
}

BoardDescription DefaultBoard() {
  return AtscHybridBoard();
}

}  // namespace tvb::sim

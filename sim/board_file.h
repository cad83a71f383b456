// Virtual boards described in files: a board file (boards/<name>.board, "key = value" lines)
// gives the USB identity, the strap value and the fitted chips, and names the board profile,
// a registry export file (.reg) whose keys lie under the neutral root "DRIVER" and are loaded
// under a device's driver key. boards/README.md describes the format.
//
//   std::string error;
//   const auto file = BoardFile::Find("dvb-hybrid", &error);   // or a path to a .board file
//   if (!file) { ... error is "<path>: line 7: ..." ... }
//   VirtualBridge bridge(file->board);
//   file->ImportProfile(Registry::System(), device_driver_key, &error);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/registry.h"
#include "sim/analog_standard.h"
#include "sim/board_description.h"
#include "sim/snapshot_button.h"

namespace tvb::sim {

struct BoardFile {
  // The root of the profile's keys in a .reg file; it stands for the device's driver key.
  static constexpr std::string_view kProfileRoot = "DRIVER";

  // The USB side: identity, strap value, and the speed and configurations the strap selects.
  BoardDescription board;
  std::string description;
  // The fitted chips, as free text for people and for the models that will read them.
  std::string tuner;
  std::string demodulator;
  std::string encoder;
  // The signal on the composite and S-Video jacks (a camera plugged in); none when absent.
  std::optional<AnalogStandard> baseband_signal;
  // The board profile: as written in the file, resolved against the board file's directory.
  std::filesystem::path profile;
  // The pair-table tuner chip fitted at 0xC0 (kind 2, 3, 4 or 6) and its I2C port; none when
  // the board has no such chip.
  std::optional<int> tuner_chip;
  int tuner_port = 2;
  // The virtual demodulator fitted (by digital front-end type: 1, 2, 3, 4 or 6), its I2C port,
  // the transport-stream input it feeds and the GPIO pin of its reset line (none: not wired);
  // none when the board has no such model.
  std::optional<int> demod_chip;
  int demod_port = 1;
  int demod_ts = 1;
  std::optional<std::uint8_t> demod_reset_pin;
  // The MPEG encoder chip on the GPIO host port, with its firmware endpoint on the ancillary
  // interface (AddEncoderFirmwareEndpoint).
  bool encoder_chip = false;
  // The default air (what its antenna receives), resolved like the profile; empty: none.
  std::filesystem::path air;
  // The snapshot button's GPIO pin; none: no button. Its presses, in virtual time from the
  // moment the board is plugged in.
  std::optional<std::uint8_t> snapshot_pin;
  std::vector<SnapshotButton::ScheduledPress> snapshot_presses;

  // Parses a press schedule: "T for D" items separated by commas, times in seconds ("1.5 s")
  // or milliseconds ("200 ms"), D above 0. None for any other text.
  static std::optional<std::vector<SnapshotButton::ScheduledPress>> ParsePresses(
      std::string_view text);

  // The shipped boards: $TVB_BOARDS_DIR when set, else the boards/ folder of the source tree.
  static std::filesystem::path DefaultDirectory();
  // Names of the boards (files <name>.board) in `directory`, sorted.
  static std::vector<std::string> Names(
      const std::filesystem::path& directory = DefaultDirectory());

  // Parses board-file text; `directory` resolves a relative profile path. The profile is not
  // looked for. On a malformed text: none, and *error is "line N: <what is wrong>".
  static std::optional<BoardFile> Parse(std::string_view text,
                                        const std::filesystem::path& directory, std::string* error);
  // Reads and parses a board file, and checks that its profile exists. Errors begin with the
  // file's path.
  static std::optional<BoardFile> Load(const std::filesystem::path& path, std::string* error);
  // A board by name (the file <name>.board in `directory`) or, when the argument contains a
  // directory separator or ends in ".board", by path.
  static std::optional<BoardFile> Find(std::string_view name_or_path, std::string* error,
                                       const std::filesystem::path& directory = DefaultDirectory());

  // Imports the profile into `registry` with its keys under `driver_key` (the profile's
  // values then lie in driver_key\DriverData). The status of ImportRegFile, or
  // STATUS_OBJECT_NAME_NOT_FOUND when the file cannot be read; *error names the file and line.
  NTSTATUS ImportProfile(Registry& registry, std::string_view driver_key, std::string* error) const;
};

}  // namespace tvb::sim

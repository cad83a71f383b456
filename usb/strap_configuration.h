// The bridge's USB personality chosen by its strap pins: which configuration serves which
// input, which interface carries each stream and which streams exist at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/kernel/nt_status.h"
#include "usb/control_channel.h"
#include "usb/interface_entry.h"
#include "usb/interface_set.h"
#include "usb/revision_word.h"

namespace tvb {

class StrapConfiguration {
 public:
  // A 32-bit source field that names no stream.
  static constexpr std::uint32_t kNoSource = 255;
  // The host register that reports the strap pins.
  static constexpr std::uint16_t kStrapRegister = 0x00;
  static constexpr std::size_t kSetsPerSpeed = 3;

  // One strap record, laid out as the device keeps it (76 bytes; the streaming code
  // addresses the high-speed sets from byte 21 and the full-speed sets from byte 48).
  struct Record {
    std::uint8_t number = 0;
    // 1 with two or more configurations: the streams use interface set 1 of the speed.
    std::uint8_t power_type = 0;
    std::uint8_t speed = 0;      // 1 = high speed (strap bit 0), otherwise full speed
    std::uint8_t mode_bits = 0;  // bit 0: transport streams; bits 1..3: analog capture
    std::uint32_t ts1_source = kNoSource;
    std::uint32_t ts2_source = kNoSource;
    std::uint32_t analog_source = kNoSource;
    // Configuration indexes per mode (255 = none).
    std::uint8_t digital_configuration = InterfaceSet::kNone;
    std::uint8_t analog_configuration = InterfaceSet::kNone;
    std::uint8_t tuner_configuration = InterfaceSet::kNone;
    std::uint8_t external_configuration = InterfaceSet::kNone;
    std::uint8_t configuration_count = 0;
    std::array<InterfaceSet, kSetsPerSpeed> high_speed{};
    std::array<InterfaceSet, kSetsPerSpeed> full_speed{};
  };

  // The streams that the records map to interfaces.
  enum class Stream : std::uint8_t { kVideo, kAudio, kVbi, kAncillary, kTs1, kTs2 };

  // Reads the strap register and keeps the matching record. Fails with the read's status, or
  // as ChooseFromStrap.
  NTSTATUS Choose(ControlChannel& channel, RevisionWord revision);
  // Keeps the record a strap value selects, with the adjustments that value makes. Revision-0
  // parts always find one; later parts fail with STATUS_UNSUCCESSFUL (and keep none) when the
  // value matches no record.
  NTSTATUS ChooseFromStrap(std::uint32_t strap, RevisionWord revision);

  bool HasRecord() const { return record_.has_value(); }
  // Only while HasRecord().
  const Record& record() const { return *record_; }
  std::uint8_t RecordNumber() const { return record_->number; }
  bool HighSpeed() const { return record_->speed == 1; }

  // The board profile's "TS1_Source" replaces the strapped TS1 source at start.
  void SetTs1Source(std::uint32_t source) { record_->ts1_source = source; }

  // The configuration an input type needs, or none when the type has no configuration of
  // its own here or that configuration is `current_index` already.
  std::optional<std::uint8_t> ConfigurationForInput(std::uint32_t input_type,
                                                    std::uint32_t current_index) const;

  // The interface the stream engine of `stream` uses: always from the high-speed sets.
  // `embedded_audio`: the board sends audio as ancillary packets in the video stream.
  std::optional<InterfaceEntry> EngineEntry(Stream stream, bool embedded_audio) const;
  // The interface whose alternate setting a stream switches, in interface set `set_index`
  // (the configuration currently selected), from the sets of the strap speed.
  std::optional<InterfaceEntry> AlternateSettingEntry(Stream stream, std::uint32_t set_index,
                                                      bool embedded_audio) const;

  bool StreamExists(Stream stream) const;

 private:
  std::optional<Record> record_;
};

}  // namespace tvb

// Strap records of both bridge generations and the questions the device code asks of them.
#include "usb/strap_configuration.h"

#include <cstddef>
#include <span>

namespace tvb {

namespace {

using Record = StrapConfiguration::Record;
using Stream = StrapConfiguration::Stream;

constexpr std::uint8_t kN = InterfaceSet::kNone;
constexpr std::uint32_t kNoSrc = StrapConfiguration::kNoSource;
constexpr InterfaceSet kNoSet{};

// Revision-0 parts. The speed is always taken from strap bit 0, so the tables hold 0 there.
// Columns: number, power type, speed, mode bits, TS1, TS2 and analog source, configuration
// for digital / analog / tuner / external inputs, configuration count; then the high-speed
// and the full-speed interface sets (configuration, interrupt, TS1, TS2, audio, video, VBI,
// HANC, IR).
// clang-format off
constexpr Record kRevision0Records[] = {
    {0, 0, 0, 0x1, 0x10, kNoSrc, kNoSrc, 0, kN, kN, kN, 1,
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, kNoSet, kNoSet}},
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, kNoSet, kNoSet}}},
    {1, 0, 0, 0x1, 0x10, 0x10, kNoSrc, 0, kN, kN, kN, 1,
     {{{0, 1, 2, 3, kN, kN, kN, kN, 0}, kNoSet, kNoSet}},
     {{{0, 1, 2, 3, kN, kN, kN, kN, 0}, kNoSet, kNoSet}}},
    {2, 0, 0, 0xE, kNoSrc, kNoSrc, 0xFE, kN, 0, 0, 0, 1,
     {{{0, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet, kNoSet}},
     {{{0, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet, kNoSet}}},
    {3, 0, 0, 0xF, 0x10, kNoSrc, 0xFE, 0, 0, 0, 0, 1,
     {{{0, 1, 2, kN, 3, 4, 5, 6, 0}, kNoSet, kNoSet}},
     {{{0, 1, 2, kN, 3, 4, kN, kN, 0}, kNoSet, kNoSet}}},
    {4, 0, 0, 0xF, 0xFE, 0xFE, 0xFE, 0, 0, 0, 0, 1,
     {{{0, 1, 2, 3, 4, 5, 6, 7, 0}, kNoSet, kNoSet}},
     {{{0, 1, 2, 3, 4, 5, kN, kN, 0}, kNoSet, kNoSet}}},
    {5, 0, 0, 0xF, kNoSrc, 0x20, 0xFE, 0, 0, 0, 0, 1,
     {{{0, 1, kN, 2, 3, 4, 5, 6, 0}, kNoSet, kNoSet}},
     {{{0, 1, kN, 2, 3, 4, kN, kN, 0}, kNoSet, kNoSet}}},
    {6, 1, 0, 0x1, 0x10, kNoSrc, kNoSrc, 0, kN, kN, kN, 1,
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, kNoSet, kNoSet}},
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, kNoSet, kNoSet}}},
    {7, 1, 0, 0x2, kNoSrc, kNoSrc, 0x2, kN, 0, kN, kN, 1,
     {{{0, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet, kNoSet}},
     {{{0, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet, kNoSet}}},
    {8, 1, 0, 0x4, kNoSrc, kNoSrc, 0x4, kN, kN, 0, kN, 1,
     {{{0, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet, kNoSet}},
     {{{0, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet, kNoSet}}},
    {9, 1, 0, 0x8, kNoSrc, kNoSrc, 0x0, kN, kN, kN, 0, 1,
     {{{0, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet, kNoSet}},
     {{{0, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet, kNoSet}}},
    {10, 1, 0, 0xA, kNoSrc, kNoSrc, 0x2, kN, 0, kN, 1, 2,
     {{{0, 1, kN, kN, 2, 3, 4, 5, 0}, {1, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet}},
     {{{0, 1, kN, kN, 2, 3, kN, kN, 0}, {1, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet}}},
    {11, 1, 0, 0xC, kNoSrc, kNoSrc, 0x4, kN, kN, 0, 1, 2,
     {{{0, 1, kN, kN, 2, 3, 4, 5, 0}, {1, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet}},
     {{{0, 1, kN, kN, 2, 3, kN, kN, 0}, {1, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet}}},
    {12, 1, 0, 0x9, 0x10, kNoSrc, 0x8, 0, kN, kN, 1, 2,
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet}},
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet}}},
    {13, 1, 0, 0x3, 0x10, kNoSrc, 0x2, 0, 1, kN, kN, 2,
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet}},
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet}}},
    {14, 1, 0, 0x5, 0x10, kNoSrc, 0x4, 0, kN, 1, kN, 2,
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, 4, 5, 0}, kNoSet}},
     {{{0, 1, 0, kN, kN, kN, kN, kN, 2}, {1, 1, kN, kN, 2, 3, kN, kN, 0}, kNoSet}}},
    {15, 1, 0, 0xB, 0x10, kNoSrc, 0x2, 0, 1, kN, 2, 3,
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, 4, 5, 0}, {2, 1, kN, kN, 2, 3, 4, 5, 0}}},
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, kN, kN, 0}, {2, 1, kN, kN, 2, 3, kN, kN, 0}}}},
    {16, 1, 0, 0xD, 0x10, kNoSrc, 0x4, 0, kN, 1, 2, 3,
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, 4, 5, 0}, {2, 1, kN, kN, 2, 3, 4, 5, 0}}},
     {{{0, 1, 2, kN, kN, kN, kN, kN, 0}, {1, 1, kN, kN, 2, 3, kN, kN, 0}, {2, 1, kN, kN, 2, 3, kN, kN, 0}}}},
};

// Later parts: one configuration (every index 0), only set 0 of each speed is used.
// Sources as stored; the strap value adjusts some of them (kLaterMatches).
constexpr Record kLaterRecords[] = {
    {0, 0, 0, 0x1, 0x10, kNoSrc, kNoSrc, 0, 0, 0, 0, 1,
     {{{0, 0, 1, kN, kN, kN, kN, kN, kN}, kNoSet, kNoSet}},
     {{{0, 0, 1, kN, kN, kN, kN, kN, kN}, kNoSet, kNoSet}}},
    {1, 0, 0, 0x1, 0x10, 0x0, kNoSrc, 0, 0, 0, 0, 1,
     {{{0, 0, 1, 2, kN, kN, kN, kN, kN}, kNoSet, kNoSet}},
     {{{0, 0, 1, 2, kN, kN, kN, kN, kN}, kNoSet, kNoSet}}},
    {2, 0, 0, 0xE, kNoSrc, kNoSrc, 0x0, 0, 0, 0, 0, 1,
     {{{0, 0, kN, kN, 1, 2, 3, 4, kN}, kNoSet, kNoSet}},
     {{{0, 0, kN, kN, 1, 2, kN, kN, kN}, kNoSet, kNoSet}}},
    {3, 0, 0, 0xF, 0x0, kNoSrc, 0x0, 0, 0, 0, 0, 1,
     {{{0, 0, 1, kN, 2, 3, 4, 5, kN}, kNoSet, kNoSet}},
     {{{0, 0, 1, kN, 2, 3, kN, kN, kN}, kNoSet, kNoSet}}},
    {4, 0, 0, 0xF, 0x0, 0x0, 0x0, 0, 0, 0, 0, 1,
     {{{0, 0, 1, 2, 3, 4, 5, 6, kN}, kNoSet, kNoSet}},
     {{{0, 0, 1, 2, 3, 4, kN, kN, kN}, kNoSet, kNoSet}}},
    {5, 0, 0, 0xF, kNoSrc, 0x10, 0x0, 0, 0, 0, 0, 1,
     {{{0, 0, kN, 1, 2, 3, 4, 5, kN}, kNoSet, kNoSet}},
     {{{0, 0, kN, 1, 2, 3, kN, kN, kN}, kNoSet, kNoSet}}},
    {6, 1, 0, 0x1, 0x10, kNoSrc, kNoSrc, 0, 0, 0, 0, 1,
     {{{0, 0, 1, kN, kN, kN, kN, kN, kN}, kNoSet, kNoSet}},
     {{{0, 0, 1, kN, kN, kN, kN, kN, kN}, kNoSet, kNoSet}}},
    {7, 1, 0, 0x2, kNoSrc, kNoSrc, 0x2, 0, 0, 0, 0, 1,
     {{{0, 0, kN, kN, 1, 2, 3, 4, kN}, kNoSet, kNoSet}},
     {{{0, 0, kN, kN, 1, 2, kN, kN, kN}, kNoSet, kNoSet}}},
    {8, 1, 0, 0xF, 0x10, kNoSrc, 0xE, 0, 0, 0, 0, 1,
     {{{0, 0, 1, kN, 2, 3, 4, 5, kN}, kNoSet, kNoSet}},
     {{{0, 0, 1, kN, 2, 3, kN, kN, kN}, kNoSet, kNoSet}}},
};
// clang-format on

// A strap value selects `record` when (strap AND mask) equals `value`; the sources given
// replace those of the record.
struct StrapMatch {
  std::uint8_t mask;
  std::uint8_t value;
  std::uint8_t record;
  std::optional<std::uint32_t> ts1_source = std::nullopt;
  std::optional<std::uint32_t> ts2_source = std::nullopt;
  std::optional<std::uint32_t> analog_source = std::nullopt;
};

// Revision-0 parts look at bits 7..1; values listed nowhere select record 6.
constexpr std::uint8_t kRevision0Fallback = 6;
constexpr StrapMatch kRevision0Matches[] = {
    {0xFE, 0x04, 0},  {0xFE, 0x06, 1},  {0xFE, 0x80, 2},  {0xFE, 0x84, 3},  {0xFE, 0xBE, 4},
    {0xFE, 0x82, 5},  {0xFE, 0xE0, 7},  {0xFE, 0xF0, 8},  {0xFE, 0xC8, 9},  {0xFE, 0xD8, 9},
    {0xFE, 0xE8, 10}, {0xFE, 0xF8, 11}, {0xFE, 0xCC, 12}, {0xFE, 0xDC, 12}, {0xFE, 0xE4, 13},
    {0xFE, 0xF4, 14}, {0xFE, 0xEC, 15}, {0xFE, 0xFC, 16}, {0xFE, 0xFE, 16},
};

// Later parts: with bit 6 set, bits 7, 6 and 2 choose; with bit 6 clear, bits 7, 2 and 1
// (bit 6 is part of the second mask so that it must be clear there). No fallback.
constexpr std::uint8_t kBit6Set = 0xC4;
constexpr std::uint8_t kBit6Clear = 0x40 | 0x86;
constexpr StrapMatch kLaterMatches[] = {
    {kBit6Set, 0x44, 6},
    {kBit6Set, 0xC0, 7},
    {kBit6Set, 0xC4, 8},
    {kBit6Clear, 0x04, 0},
    {kBit6Clear, 0x06, 1, std::nullopt, 0x10},
    {kBit6Clear, 0x80, 2, std::nullopt, std::nullopt, 0},
    {kBit6Clear, 0x82, 5, std::nullopt, std::nullopt, 0},
    {kBit6Clear, 0x84, 3, 0x10, std::nullopt, 0},
    {kBit6Clear, 0x86, 4, 0x10, 0x10, 0},
};

const StrapMatch* FindMatch(std::span<const StrapMatch> matches, std::uint32_t strap) {
  for (const StrapMatch& match : matches) {
    if ((strap & match.mask) == match.value) return &match;
  }
  return nullptr;
}

// The record a strap value selects, with the adjustments the value makes; none when a later
// part reports a value that matches no record.
std::optional<Record> Select(std::uint32_t strap, RevisionWord revision) {
  Record record;
  if (revision.IsRevision0()) {
    const StrapMatch* match = FindMatch(kRevision0Matches, strap);
    record = kRevision0Records[match != nullptr ? match->record : kRevision0Fallback];
  } else {
    const StrapMatch* match = FindMatch(kLaterMatches, strap);
    if (match == nullptr) return std::nullopt;
    record = kLaterRecords[match->record];
    record.ts1_source = match->ts1_source.value_or(record.ts1_source);
    record.ts2_source = match->ts2_source.value_or(record.ts2_source);
    record.analog_source = match->analog_source.value_or(record.analog_source);
  }
  record.speed = static_cast<std::uint8_t>(strap & 0x1);
  return record;
}

std::optional<InterfaceEntry> EntryOf(std::uint8_t entry) {
  if (entry == InterfaceSet::kNone) return std::nullopt;
  return InterfaceEntry{entry};
}

// The entry of a stream within one set. Embedded audio travels in the ancillary (HANC)
// interface instead of the audio interface.
std::optional<InterfaceEntry> EntryIn(const InterfaceSet& set, Stream stream, bool embedded_audio) {
  switch (stream) {
    case Stream::kVideo:
      return EntryOf(set.video);
    case Stream::kAudio:
      return EntryOf(embedded_audio ? set.hanc : set.audio);
    case Stream::kVbi:
      return EntryOf(set.vbi);
    case Stream::kAncillary:
      return EntryOf(set.hanc);
    case Stream::kTs1:
      return EntryOf(set.ts1);
    case Stream::kTs2:
      return EntryOf(set.ts2);
  }
  return std::nullopt;
}

}  // namespace

static_assert(sizeof(Record) == 76, "the device keeps a 76-byte record copy");
static_assert(offsetof(Record, high_speed) == 21 && offsetof(Record, full_speed) == 48);
static_assert(std::size(kRevision0Records) == 17 && std::size(kLaterRecords) == 9);

NTSTATUS StrapConfiguration::Choose(ControlChannel& channel, RevisionWord revision) {
  record_.reset();
  std::array<std::uint8_t, 4> bytes{};
  const NTSTATUS status = channel.ReadHostRegister(kStrapRegister, bytes);
  if (!NT_SUCCESS(status)) return status;
  const std::uint32_t strap =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return ChooseFromStrap(strap, revision);
}

NTSTATUS StrapConfiguration::ChooseFromStrap(std::uint32_t strap, RevisionWord revision) {
  record_ = Select(strap, revision);
  return record_ ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

std::optional<std::uint8_t> StrapConfiguration::ConfigurationForInput(
    std::uint32_t input_type, std::uint32_t current_index) const {
  std::uint8_t target = InterfaceSet::kNone;
  switch (input_type) {
    case 0:  // composite and S-video inputs, external sources
    case 2:
    case 6:
    case 7:
      target = record_->external_configuration;
      break;
    case 1:  // the tuner's IF inputs
    case 5:
    case 9:
      target = record_->tuner_configuration;
      break;
    case 11:  // digital television
      target = record_->digital_configuration;
      break;
    default:
      return std::nullopt;
  }
  if (target == InterfaceSet::kNone || target == current_index) return std::nullopt;
  return target;
}

std::optional<InterfaceEntry> StrapConfiguration::EngineEntry(Stream stream,
                                                              bool embedded_audio) const {
  // Parts that switch configurations stream from set 1; set 1 never has a second TS input.
  const bool second_set = record_->power_type == 1 && record_->configuration_count >= 2;
  if (second_set && stream == Stream::kTs2) return std::nullopt;
  return EntryIn(record_->high_speed[second_set ? 1 : 0], stream, embedded_audio);
}

std::optional<InterfaceEntry> StrapConfiguration::AlternateSettingEntry(Stream stream,
                                                                        std::uint32_t set_index,
                                                                        bool embedded_audio) const {
  if (set_index >= kSetsPerSpeed) return std::nullopt;
  const auto& sets = HighSpeed() ? record_->high_speed : record_->full_speed;
  // Full-speed configurations carry no ancillary interface: audio keeps its own there.
  return EntryIn(sets[set_index], stream, embedded_audio && HighSpeed());
}

bool StrapConfiguration::StreamExists(Stream stream) const {
  const bool analog = (record_->mode_bits & 0x0E) != 0;
  const bool digital = (record_->mode_bits & 0x01) != 0;
  switch (stream) {
    case Stream::kVideo:
    case Stream::kAudio:
      return analog;
    case Stream::kVbi:
    case Stream::kAncillary:
      return analog && HighSpeed();
    case Stream::kTs1:
      return digital && record_->ts1_source != kNoSource;
    case Stream::kTs2:
      return digital && record_->ts2_source != kNoSource;
  }
  return false;
}

}  // namespace tvb

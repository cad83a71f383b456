// Identity, strap record and streams of the board.
#include "cli/identity_report.h"

#include <array>
#include <string_view>

#include "cli/text_format.h"
#include "cli/text_table.h"
#include "profile/profile_values.h"

namespace tvb::cli {

namespace {

using Stream = StrapConfiguration::Stream;

struct CodeName {
  std::uint32_t code;
  std::string_view name;
};

// The digital demodulators by front-end type.
constexpr std::array kDigitalFrontEnds = {
    CodeName{0, "none"},
    CodeName{1, "8-VSB/QAM demodulator"},
    CodeName{2, "DVB-T demodulator"},
    CodeName{3, "DVB-T demodulator"},
    CodeName{4, "DRX-J (8-VSB, J.83 Annex B)"},
    CodeName{5, "DRX-K (DVB-T, DVB-C)"},
    CodeName{6, "8-VSB/QAM demodulator"},
};

struct StreamRow {
  Stream stream;
  std::string_view name;
};

constexpr std::array kStreams = {
    StreamRow{Stream::kVideo, "video"}, StreamRow{Stream::kAudio, "audio"},
    StreamRow{Stream::kVbi, "VBI"},     StreamRow{Stream::kAncillary, "ancillary"},
    StreamRow{Stream::kTs1, "TS1"},     StreamRow{Stream::kTs2, "TS2"},
};

// USB string descriptors carry type 3 in their second byte; anything else is treated as
// unreadable.
constexpr std::uint8_t kStringDescriptorType = 3;
// Bit 0 of the record's mode bits enables the transport streams, and any of bits 1 to 3 enables
// analog capture.
constexpr std::uint8_t kTransportModeBit = 0x1;
constexpr std::uint8_t kAnalogModeBits = 0xE;

// An unlisted code gives an empty name, which leaves the note column blank.
std::string_view NameOf(std::span<const CodeName> names, std::uint32_t code) {
  for (const CodeName& entry : names) {
    if (entry.code == code) return entry.name;
  }
  return "";
}

// A string descriptor's UTF-16 text; characters beyond ASCII show as '?'.
std::string StringOf(const sim::DescriptorSet& descriptors, std::uint8_t index) {
  // Index 0 means the device has no such string.
  if (index == 0) return {};
  const std::span<const std::uint8_t> bytes = descriptors.String(index);
  if (bytes.size() < 2 || bytes[1] != kStringDescriptorType) return {};
  // The first byte is the descriptor's own length, clamped to the bytes actually held, so a length
  // longer than the data cannot read past it.
  const std::size_t length = std::min<std::size_t>(bytes[0], bytes.size());
  std::string text;
  // Code units are little-endian pairs starting after the two header bytes, and an odd trailing
  // byte is dropped; bytes 06 03 41 00 42 00 give "AB".
  for (std::size_t i = 2; i + 1 < length; i += 2) {
    const unsigned unit = bytes[i] | (bytes[i + 1] << 8);
    text += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
  }
  return text;
}

std::string Quoted(const std::string& text, std::uint8_t index) {
  // Index 0 shows as none, while a nonzero index whose descriptor could not be read shows as an
  // empty quoted string.
  if (index == 0) return "none";
  return "\"" + text + "\"";
}

// A source field: 255 names no stream.
std::string SourceText(std::uint32_t source) {
  return source == StrapConfiguration::kNoSource ? "none" : Hex(source, 2);
}

std::string IndexText(std::uint8_t index) {
  // The kNone index means the record has no such configuration.
  return index == InterfaceSet::kNone ? "none" : std::to_string(index);
}

// What the power type changes: the power-up writes of the start on later bridges (type 0), the
// interface set the streams use on parts with several configurations (type 1).
std::string PowerTypeText(const StrapConfiguration::Record& record, RevisionWord revision) {
  // Power type 0 has no note on revision-0 bridges; any nonzero type gets its note only when the
  // record has at least two configurations.
  if (record.power_type == 0) {
    return revision.IsRevision0() ? "" : "the start powers the blocks (host register 0x74)";
  }
  return record.configuration_count >= 2 ? "the streams use interface set 1" : "";
}

std::string ModeText(std::uint8_t mode_bits) {
  std::string text;
  // Mode bits 0x3 give "transport streams, analog capture", 0x4 gives "analog capture" and 0x0
  // gives "no streams".
  if ((mode_bits & kTransportModeBit) != 0) text = "transport streams";
  if ((mode_bits & kAnalogModeBits) != 0)
    text += (text.empty() ? "" : ", ") + std::string("analog capture");
  return text.empty() ? "no streams" : text;
}

}  // namespace

IdentityReport::IdentityReport(const sim::DescriptorSet& descriptors, std::uint32_t strap,
                               const BoardProfile& profile)
    : device_(usbstack::DeviceDescriptor::Parse(descriptors.Device())), strap_(strap) {
  // Without a parsed device descriptor every other member keeps its default, and Write reports
  // only that the descriptor cannot be read.
  if (!device_) return;
  manufacturer_ = StringOf(descriptors, device_->manufacturer_index);
  product_ = StringOf(descriptors, device_->product_index);
  serial_ = StringOf(descriptors, device_->serial_number_index);
  identity_ = DeriveBoardIdentity(device_->vendor_id, device_->product_id);
  // The revision must be set before the record is chosen, because the choice depends on it.
  revision_ = RevisionWord(device_->bcd_device);

  choice_ = strap_configuration_.ChooseFromStrap(strap, revision_);
  // On failure the profile is not read, and WriteStrap and WriteStreams show only the failure
  // status.
  if (!NT_SUCCESS(choice_)) return;
  // The strapped value is captured before SetTs1Source overwrites it, so the report can show both
  // values.
  strapped_ts1_source_ = strap_configuration_.record().ts1_source;
  // The start replaces the strapped TS1 source with the profile's.
  profile_ts1_source_ = profile.Read(Profile("TS1_Source"));
  strap_configuration_.SetTs1Source(profile_ts1_source_);
  // Any nonzero value counts as enabled, and it changes which engine entry EngineEntry gives for
  // audio.
  embedded_audio_ = profile.Read(Profile("EnableHANCAudioOut")) != 0;
}

void IdentityReport::Write(std::ostream& out) const {
  if (!device_) {
    out << "\nUSB device\n  the device descriptor cannot be read\n";
    return;
  }
  // The sections are written in this order: descriptor, identity, strap record, streams.
  WriteDescriptor(out);
  WriteIdentity(out);
  WriteStrap(out);
  WriteStreams(out);
}

void IdentityReport::WriteDescriptor(std::ostream& out) const {
  out << "\nUSB device (device descriptor)\n";
  TextTable table;
  table.Add({"idVendor", Hex(device_->vendor_id, 4)});
  table.Add({"idProduct", Hex(device_->product_id, 4)});
  table.Add({"bcdDevice", Hex(device_->bcd_device, 4)});
  table.Add({"manufacturer", Quoted(manufacturer_, device_->manufacturer_index)});
  table.Add({"product", Quoted(product_, device_->product_index)});
  table.Add({"serial", Quoted(serial_, device_->serial_number_index)});
  table.Add({"configurations", std::to_string(device_->num_configurations)});
  table.Write(out);
}

void IdentityReport::WriteIdentity(std::ostream& out) const {
  out << "\nBoard identity (derived from the device descriptor)\n";
  TextTable table;
  // The note appears only when the vendor ID differs from kBoardVendorId.
  table.Add({"TunerKind", std::to_string(identity_.TunerKind),
             device_->vendor_id == kBoardVendorId ? "" : "fixed: not the board vendor"});
  // Front-end types 4 and 5 are reported as having no analog tuner path; every other type gets no
  // note.
  const bool analog_tuner = identity_.AnalogFrontEndType != 4 && identity_.AnalogFrontEndType != 5;
  table.Add({"AnalogFrontEndType", std::to_string(identity_.AnalogFrontEndType),
             analog_tuner ? "" : "no analog tuner path"});
  table.Add({"DigitalFrontEndType", std::to_string(identity_.DigitalFrontEndType),
             std::string(NameOf(kDigitalFrontEnds, identity_.DigitalFrontEndType))});
  table.Add({"DualDemodMode", std::to_string(identity_.DualDemodMode),
             identity_.DualDemodMode != 0 ? "second digital receiver" : ""});
  table.Add({"BoardTunerAddress", Hex(identity_.BoardTunerAddress, 2),
             identity_.BoardTunerAddress != 0 ? "8-bit I2C address" : "none"});
  table.Add({"RevisionWord", Hex(revision_.value(), 4),
             revision_.IsRevision0() ? "revision-0 bridge" : "bcdDevice"});
  table.Write(out);
}

void IdentityReport::WriteStrap(std::ostream& out) const {
  // The strap value is shown in full as eight hex digits, whether or not a record was chosen.
  out << "\nStrap record (host register 0x00 = " << Hex(strap_, 8) << ")\n";
  TextTable table;
  if (!NT_SUCCESS(choice_)) {
    // The status name shows why ChooseFromStrap found no record.
    table.Add({"record", "none: the driver does not start (" + NtStatusName(choice_) + ")"});
    table.Write(out);
    return;
  }
  const StrapConfiguration::Record& record = strap_configuration_.record();
  table.Add({"record", std::to_string(record.number),
             revision_.IsRevision0() ? "table of revision-0 bridges"
                                     : "table of bridges of revision 1 and later"});
  table.Add(
      {"speed", std::to_string(record.speed), record.speed == 1 ? "high speed" : "full speed"});
  table.Add({"power type", std::to_string(record.power_type), PowerTypeText(record, revision_)});
  table.Add({"mode bits", Hex(record.mode_bits), ModeText(record.mode_bits)});
  // The record already holds the profile's TS1 source, so this row shows the profile value
  // followed by the strapped one; a strapped 255 reads "strapped none".
  table.Add({"TS1 source", SourceText(record.ts1_source),
             "from \"TS1_Source\"; strapped " + SourceText(strapped_ts1_source_)});
  table.Add({"TS2 source", SourceText(record.ts2_source)});
  table.Add({"analog source", SourceText(record.analog_source)});
  table.Add({"configurations", std::to_string(record.configuration_count),
             "digital " + IndexText(record.digital_configuration) + ", analog " +
                 IndexText(record.analog_configuration) + ", tuner " +
                 IndexText(record.tuner_configuration) + ", external " +
                 IndexText(record.external_configuration)});
  table.Write(out);
}

void IdentityReport::WriteStreams(std::ostream& out) const {
  if (!NT_SUCCESS(choice_)) return;
  out << "\nStreams (interface of each stream engine)\n";
  TextTable table;
  for (const StreamRow& row : kStreams) {
    // Each stream ends in one of three ways: absent from the record, present but without an
    // interface entry, or mapped through the revision word to a USB interface number.
    if (!strap_configuration_.StreamExists(row.stream)) {
      table.Add({std::string(row.name), "none"});
      continue;
    }
    const std::optional<InterfaceEntry> entry =
        strap_configuration_.EngineEntry(row.stream, embedded_audio_);
    if (!entry) {
      table.Add({std::string(row.name), "no interface"});
      continue;
    }
    // With embedded audio on, the audio row notes that its entry comes from the ancillary stream.
    const bool from_ancillary = row.stream == Stream::kAudio && embedded_audio_;
    table.Add({std::string(row.name),
               "USB interface " + std::to_string(revision_.InterfaceNumberOf(*entry)),
               "entry " + std::to_string(entry->index) +
                   (from_ancillary ? ", embedded in the ancillary stream" : "")});
  }
  table.Write(out);
}

}  // namespace tvb::cli

// The property listing.
#include "cli/property_listing.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/capture_properties.h"
#include "cli/device_access.h"
#include "cli/filter_survey.h"
#include "cli/frequency_text.h"
#include "cli/text_format.h"
#include "cli/tuner_properties.h"
#include "cli/tv_audio_properties.h"
#include "cli/video_standard_names.h"
#include "encoder/encoder_properties.h"
#include "encoder/encoder_settings.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"

namespace tvb::cli {

namespace {

// Maps bits to names for tuner mode masks. It names both the modes a tuner supports and the single
// mode used in a row's prefix.
constexpr BitName kTunerModes[] = {{TunerProperties::kModeTv, "tv"},
                                   {TunerProperties::kModeFmRadio, "fm"}};

std::string ModeNames(std::uint32_t modes) {
  return BitNames(kTunerModes, modes);
}

// A property's bytes; false when the filter does not answer it.
bool GetBytes(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
              std::span<std::uint8_t> data) {
  // A GET request with no extra fields; the reply goes straight into data.
  const std::vector<std::uint8_t> request = ks::RequestBytes(set, id, ks::KSPROPERTY_TYPE_GET);
  std::size_t returned = 0;
  // A successful status is not enough: a reply of any other size counts as unanswered, so a
  // partial structure is never listed.
  return NT_SUCCESS(filter.Property(request, data, &returned)) && returned == data.size();
}

std::optional<std::uint32_t> GetWord(ks::FilterHandle& filter, const ks::Guid& set,
                                     std::uint32_t id) {
  // Zeroed, so the array is defined before the request fills it.
  std::array<std::uint8_t, 4> data{};
  if (!GetBytes(filter, set, id, data)) return std::nullopt;
  // Property words are read as little-endian.
  return ks::LoadLe32(data, 0);
}

std::string StrategyName(std::uint32_t strategy) {
  // Known strategies are shown by name. Any other value is shown in hex rather than dropped.
  if (strategy == TunerProperties::kStrategyPll) return "pll";
  if (strategy == TunerProperties::kStrategyDriverTunes) return "driver-tunes";
  return Hex(strategy);
}

}  // namespace

void PropertyListing::Write(std::ostream& out) {
  // One survey of the session's device. Each filter it finds is then opened on its own, in turn.
  const FilterSurvey survey(session_.client(), session_.instance_id());
  bool first = true;
  for (const SurveyedFilter& surveyed : survey.filters()) {
    if (!NT_SUCCESS(surveyed.open_status)) continue;  // a pin-less registration
    std::unique_ptr<ks::FilterHandle> filter;
    // Opened through its first link. A filter that fails to open is skipped without a header.
    if (!NT_SUCCESS(session_.client().OpenFilter(surveyed.links.front(), &filter))) continue;
    TextTable table;
    // Each Add probes its own property sets and adds rows only for what the filter answers, so the
    // order of these calls sets the order of the rows.
    AddCapture(*filter, table);
    AddTuner(*filter, table);
    AddTvAudio(*filter, table);
    AddEncoder(*filter, table);
    // Closed once every probe is done; printing needs only the table.
    filter->Close();
    // A blank line separates filters, with none before the first.
    out << (first ? "" : "\n") << "Filter " << surveyed.Name() << "\n";
    first = false;
    // A filter that answered nothing still gets its header, so every filter opened here appears in
    // the listing.
    if (table.empty()) {
      out << "  no properties the tool knows\n";
    } else {
      table.Write(out);
    }
  }
}

void PropertyListing::AddCapture(ks::FilterHandle& filter, TextTable& table) {
  CaptureProperties capture(filter);
  for (const CaptureProperties::Control& control : CaptureProperties::kControls) {
    std::int32_t value = 0;
    // A control the filter does not answer gets no row at all.
    if (!NT_SUCCESS(capture.GetProcAmp(control.id, &value))) continue;
    std::string text = std::to_string(value);
    CaptureProperties::Range range;
    // Without a range only the raw value is shown. With one, a percentage leads, and the raw
    // value, bounds, step and default follow in brackets.
    if (NT_SUCCESS(capture.GetProcAmpRange(control.id, &range))) {
      text = std::to_string(range.ToPercent(value)) + " % (" + text + " of " +
             std::to_string(range.minimum) + ".." + std::to_string(range.maximum) + ", step " +
             std::to_string(range.step) + ", default " + std::to_string(range.default_value) + ")";
    }
    table.Add({"proc-amp." + std::string(control.name), text});
  }
  // Decoder caps, standard and status are separate requests. Each adds its rows only when it
  // succeeds.
  CaptureProperties::DecoderCaps caps;
  if (NT_SUCCESS(capture.GetDecoderCaps(&caps))) {
    table.Add({"decoder.standards", VideoStandardNames(caps.standards)});
    table.Add({"decoder.settling", std::to_string(caps.settling_ms) + " ms"});
  }
  std::uint32_t standard = 0;
  if (NT_SUCCESS(capture.GetStandard(&standard))) {
    table.Add({"decoder.standard", VideoStandardName(standard)});
  }
  CaptureProperties::DecoderStatus status;
  if (NT_SUCCESS(capture.GetDecoderStatus(&status))) {
    table.Add({"decoder.lines", std::to_string(status.lines)});
    table.Add({"decoder.locked", status.locked ? "yes" : "no"});
  }
  CaptureProperties::DriverVersion version;
  if (NT_SUCCESS(capture.GetDriverVersion(&version))) {
    std::string text;
    for (const std::uint32_t part : version.version) {
      text += (text.empty() ? "" : ".") + std::to_string(part);
    }
    table.Add({"driver.version", text});
    table.Add({"driver.audio-program", Hex(version.audio_program, 4)});
  }
  bool software = false;
  if (NT_SUCCESS(capture.GetSoftwareEncoder(&software))) {
    table.Add({"driver.software-encoder", software ? "yes" : "no"});
  }
  std::uint8_t speed = 0;
  // The I2C speed comes through the device-access requests rather than CaptureProperties, but on
  // the same filter.
  if (NT_SUCCESS(DeviceAccess(filter).GetI2cSpeed(&speed))) {
    table.Add({"device.i2c-speed", std::to_string(speed)});
  }
}

void PropertyListing::AddTuner(ks::FilterHandle& filter, TextTable& table) {
  TunerProperties tuner(filter);
  std::uint32_t modes = 0;
  // A filter that does not answer the modes query is treated as having no tuner, and none of the
  // other tuner rows are tried.
  if (!NT_SUCCESS(tuner.GetModes(&modes))) return;
  table.Add({"tuner.modes", ModeNames(modes)});
  for (const std::uint32_t mode : {TunerProperties::kModeTv, TunerProperties::kModeFmRadio}) {
    TunerProperties::ModeCaps caps;
    // Only the modes the tuner claims are queried. A mode whose caps fail is skipped, and the loop
    // goes on to the next.
    if ((modes & mode) == 0 || !NT_SUCCESS(tuner.GetModeCaps(mode, &caps))) continue;
    // The prefix is built from the mode's name in kTunerModes, so each mode's rows are grouped
    // under it.
    const std::string prefix = "tuner." + ModeNames(mode);
    table.Add({prefix + ".range", FrequencyText(caps.min_frequency) + " to " +
                                      FrequencyText(caps.max_frequency) + ", step " +
                                      FrequencyText(caps.granularity)});
    // The standards row is written only for the TV mode.
    if (mode == TunerProperties::kModeTv) {
      table.Add({prefix + ".standards", VideoStandardNames(caps.standards)});
    }
    table.Add({prefix + ".settling", std::to_string(caps.settling_ms) + " ms, strategy " +
                                         StrategyName(caps.strategy) + ", " +
                                         std::to_string(caps.inputs) + " input(s)"});
  }
  // value is reused for the mode, the standard and the input. Each row is added only after a
  // successful Get, so a value left over from an earlier query is never printed.
  std::uint32_t value = 0;
  if (NT_SUCCESS(tuner.GetMode(&value))) table.Add({"tuner.mode", ModeNames(value)});
  TunerProperties::Frequency frequency;
  if (NT_SUCCESS(tuner.GetFrequency(&frequency))) {
    table.Add({"tuner.frequency",
               frequency.frequency == 0 ? "none" : FrequencyText(frequency.frequency)});
    // The country is printed as a signed 32-bit number.
    table.Add({"tuner.country", std::to_string(static_cast<std::int32_t>(frequency.country))});
    table.Add({"tuner.tuning-flags", std::to_string(frequency.tuning_flags)});
  }
  if (NT_SUCCESS(tuner.GetStandard(&value))) {
    table.Add({"tuner.standard", VideoStandardName(value)});
  }
  if (NT_SUCCESS(tuner.GetInput(&value))) table.Add({"tuner.input", std::to_string(value)});
  TunerProperties::Status status;
  if (NT_SUCCESS(tuner.GetStatus(&status))) {
    table.Add({"tuner.signal", std::to_string(status.signal_strength)});
    table.Add({"tuner.pll-offset", std::to_string(status.pll_offset)});
  }
}

void PropertyListing::AddTvAudio(ks::FilterHandle& filter, TextTable& table) {
  TvAudioProperties audio(filter);
  std::uint32_t modes = 0;
  // Without capabilities the filter is treated as having no TV audio, and the mode queries are not
  // tried.
  if (!NT_SUCCESS(audio.GetCapabilities(&modes))) return;
  table.Add({"tv-audio.capabilities", TvAudioProperties::ModeText(modes)});
  // modes is overwritten by each successful query. The capabilities row is already written, so
  // nothing is lost.
  if (NT_SUCCESS(audio.GetMode(&modes))) {
    table.Add({"tv-audio.mode", TvAudioProperties::ModeText(modes)});
  }
  if (NT_SUCCESS(audio.GetAvailableModes(&modes))) {
    table.Add({"tv-audio.available", TvAudioProperties::ModeText(modes)});
  }
}

void PropertyListing::AddEncoder(ks::FilterHandle& filter, TextTable& table) {
  // All the encoder properties share one set. The bit-rate query also serves as the test for
  // whether the filter has an encoder at all.
  const ks::Guid& control = kEncoderControlPropertySet;
  std::array<std::uint8_t, EncoderProperties::kBitRateSize> rates{};
  // The bit-rate reply is read as three little-endian words, at offsets 0, 4 and 8: rate control,
  // bit rate, peak bit rate.
  if (!GetBytes(filter, control, EncoderProperties::kBitRate, rates)) return;
  // 1 is shown as constant, and any other value as variable.
  table.Add({"encoder.rate-control", ks::LoadLe32(rates, 0) == 1 ? "constant" : "variable"});
  table.Add({"encoder.bit-rate", std::to_string(ks::LoadLe32(rates, 4))});
  table.Add({"encoder.peak-bit-rate", std::to_string(ks::LoadLe32(rates, 8))});
  std::array<std::uint8_t, 1> gop{};
  // The GOP size comes back as a single byte.
  if (GetBytes(filter, control, EncoderProperties::kGopSize, gop)) {
    table.Add({"encoder.gop", std::to_string(gop[0])});
  }
  struct Word {
    std::uint32_t id;
    const char* name;
  };
  // Four 32-bit properties listed as plain numbers. Each is queried on its own, so one that fails
  // does not affect the others.
  constexpr Word kWords[] = {{EncoderProperties::kAnchorDistance, "encoder.anchor-distance"},
                             {EncoderProperties::kClosedGop, "encoder.closed-gop"},
                             {EncoderProperties::kStreamType, "encoder.stream-type"},
                             {EncoderProperties::kFrameRate, "encoder.frame-rate-code"}};
  for (const Word& word : kWords) {
    if (auto value = GetWord(filter, control, word.id)) {
      table.Add({word.name, std::to_string(*value)});
    }
  }
  if (auto index = GetWord(filter, control, EncoderProperties::kFrameSize)) {
    // The encoder reports an index. EncoderSettings turns it into pixel dimensions, which are
    // printed as WIDTHxHEIGHT.
    const FrameSize size = EncoderSettings::FrameSizeFromIndex(*index);
    table.Add(
        {"encoder.frame-size", std::to_string(size.width) + "x" + std::to_string(size.height)});
  }
  std::array<std::uint8_t, EncoderProperties::kVersionSize> version{};
  if (GetBytes(filter, control, EncoderProperties::kVersion, version)) {
    // Only the first 32-bit word of the version block is shown, as 8 hex digits.
    table.Add({"encoder.firmware", Hex(ks::LoadLe32(version, 0), 8)});
  }
}

}  // namespace tvb::cli

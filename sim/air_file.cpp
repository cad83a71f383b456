// Reading air files: transmitters and their keys, checked line by line.
#include "sim/air_file.h"

#include <algorithm>
#include <map>
#include <variant>

#include "sim/setting_text.h"
#include "sim/transport_stream_file.h"
#include "sim/wave_sound.h"
#include "sim/y4m_picture_source.h"

namespace tvb::sim {
namespace {

namespace fs = std::filesystem;
using setting_text::LineError;
using setting_text::ParseNumber;
using setting_text::Quoted;

// The order must match kKindKeys: Take turns a key's index into a Kind, and KindName indexes the
// array back with it.
enum class Kind : std::uint8_t { kAnalog, kFm, kMultiplex };

constexpr std::string_view kKindKeys[] = {"analog", "fm", "multiplex"};
constexpr std::uint32_t kMaxChannel = 999;

// The values of an analog station's "captions" key.
struct CaptionsName {
  std::string_view name;
  std::optional<CaptionEncoder::Style> captions;
};
// "yes" and "pop-on" give the same style. "no" stores none, so the station sends no captions.
constexpr CaptionsName kCaptionsNames[] = {
    {"yes", CaptionEncoder::Style::kPopOn},
    {"pop-on", CaptionEncoder::Style::kPopOn},
    {"roll-up-2", CaptionEncoder::Style::kRollUp2},
    {"roll-up-3", CaptionEncoder::Style::kRollUp3},
    {"no", std::nullopt},
};
// Inclusive bounds checked in SetCommon; its error message repeats them as text.
constexpr std::int32_t kLowestLevel = -40;  // dBuV
constexpr std::int32_t kHighestLevel = 130;
constexpr std::uint32_t kHighestSnr = 99;  // dB

// With MHz, six decimals still resolve whole hertz, so "55.250001 MHz" is accepted and a seventh
// digit is not.
struct Unit {
  std::string_view name;
  std::uint64_t hertz;
  unsigned decimals;  // digits after the point that stay whole hertz
};
// Longest names first: "MHz" also ends in "Hz".
constexpr Unit kUnits[] = {{"MHz", 1'000'000, 6}, {"kHz", 1'000, 3}, {"Hz", 1, 0}};

std::string KindName(Kind kind) {
  return std::string(kKindKeys[static_cast<std::size_t>(kind)]);
}

// The keys a transmitter of each kind takes after its first line.
bool TakesKey(Kind kind, std::string_view key) {
  // Every kind accepts these keys. "sound" and "audio" appear for both analog and FM, but each
  // kind's Set reads them by its own rules.
  static constexpr std::string_view kCommon[] = {"station", "level", "snr"};
  static constexpr std::string_view kAnalog[] = {"standard", "channel", "picture",
                                                 "sound",    "audio",   "captions"};
  static constexpr std::string_view kFm[] = {"sound", "audio"};
  static constexpr std::string_view kMultiplex[] = {
      "delivery", "bandwidth", "services", "service", "ts", "symbol_rate", "constellation"};
  const auto has = [key](const auto& keys) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
  };
  if (has(kCommon)) return true;
  switch (kind) {
    case Kind::kAnalog:
      return has(kAnalog);
    case Kind::kFm:
      return has(kFm);
    case Kind::kMultiplex:
      return has(kMultiplex);
  }
  return false;
}

// Channel width of a multiplex: fixed by the delivery except for DVB-T.
std::uint32_t FixedBandwidth(Delivery delivery) {
  // Zero means the width is free (DVB-T takes 6, 7 or 8). Finish then uses 8 when no "bandwidth"
  // was given.
  switch (delivery) {
    case Delivery::kDvbT:
      return 0;
    case Delivery::kDvbC:
      return 8;
    default:
      return 6;
  }
}

// The magnitude is limited to 100'000, so the cast and the negation cannot overflow: "-40" gives
// -40. Text starting with "0x" is refused even when ParseNumber takes it.
std::optional<std::int32_t> ParseSigned(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::uint32_t magnitude = 0;
  if (!ParseNumber(text, 100'000, &magnitude) || text.starts_with("0x")) return std::nullopt;
  const auto value = static_cast<std::int32_t>(magnitude);
  return negative ? -value : value;
}

using Transmitter = std::variant<AnalogStation, FmStation, Multiplex>;

// Settings arrive in file order through Take. One transmitter at a time is built in current_, with
// its keys in seen_. Finish validates it and moves it into air_ when the next kind key or the end
// of the text arrives.
class AirFileParser {
 public:
  AirFileParser(const fs::path& directory, std::string* error)
      : directory_(directory), error_(*error) {}

  // The final Finish adds the last transmitter, which no later kind key closes. error_ is cleared
  // only on success.
  std::optional<Air> Parse(std::string_view text) {
    const bool read = setting_text::ForEachSetting(
        text, [this](const setting_text::Setting& setting) { return Take(setting); }, &error_);
    if (!read || !Finish()) return std::nullopt;
    error_.clear();
    return std::move(air_);
  }

 private:
  bool Fail(std::size_t line, const std::string& message) {
    error_ = LineError(line, message);
    return false;
  }

  // A kind key first finishes the transmitter in progress, so that transmitter's missing-key
  // errors are reported before the new one begins.
  bool Take(const setting_text::Setting& setting) {
    const auto kind_key = std::find(std::begin(kKindKeys), std::end(kKindKeys), setting.key);
    if (kind_key != std::end(kKindKeys)) {
      if (!Finish()) return false;
      return Begin(static_cast<Kind>(kind_key - std::begin(kKindKeys)), setting);
    }
    // Before any transmitter, only the air's name and description are accepted. A transmitter key
    // gets a hint on how to start one.
    if (!current_) {
      if (setting.key != "name" && setting.key != "description") {
        return Fail(setting.line, "unknown key " + Quoted(setting.key) +
                                      (IsTransmitterKey(setting.key)
                                           ? " before the first transmitter (start one with "
                                             "\"analog\", \"fm\" or \"multiplex\")"
                                           : ""));
      }
      // seen_ holds these keys until the first Begin clears it, so "name" given twice fails.
      if (!Once(setting)) return false;
      (setting.key == "name" ? air_.name : air_.description) = std::string(setting.value);
      return true;
    }
    if (!TakesKey(kind_, setting.key)) {
      return Fail(setting.line, "unknown key " + Quoted(setting.key) + " for the " +
                                    KindName(kind_) + " transmitter of line " +
                                    std::to_string(TransmitterLine()));
    }
    if (!Once(setting)) return false;
    // Dispatches to the Set overload for the variant's current type. TakesKey has already filtered
    // the key, so each Set handles all it receives.
    return std::visit([&](auto& transmitter) { return Set(transmitter, setting); }, *current_);
  }

  std::size_t TransmitterLine() const {
    return std::visit([](const auto& transmitter) { return transmitter.line; }, *current_);
  }

  static bool IsTransmitterKey(std::string_view key) {
    return TakesKey(Kind::kAnalog, key) || TakesKey(Kind::kFm, key) ||
           TakesKey(Kind::kMultiplex, key);
  }

  // Each key once per transmitter (and once before the first).
  bool Once(const setting_text::Setting& setting) {
    // emplace keeps the first entry, so it->second names the line of the first occurrence.
    const auto [it, added] = seen_.emplace(std::string(setting.key), setting.line);
    if (added) return true;
    return Fail(setting.line, Quoted(setting.key) + " given twice (first on line " +
                                  std::to_string(it->second) + ")");
  }

  // The frequency is checked before any state changes. A rejected kind line leaves current_ empty,
  // since Take already finished the previous transmitter. Ranges are inclusive: FM 76–108 MHz, TV
  // 40–1000 MHz.
  bool Begin(Kind kind, const setting_text::Setting& setting) {
    const std::optional<std::uint32_t> frequency = AirFile::ParseFrequency(setting.value);
    if (!frequency) {
      return Fail(setting.line, Quoted(setting.key) + " takes a frequency such as \"55.25 MHz\", " +
                                    "\"88500 kHz\" or \"473000000\", not " + Quoted(setting.value));
    }
    const bool fm = kind == Kind::kFm;
    const std::uint32_t lowest = fm ? AirFile::kLowestFm : AirFile::kLowestTv;
    const std::uint32_t highest = fm ? AirFile::kHighestFm : AirFile::kHighestTv;
    if (*frequency < lowest || *frequency > highest) {
      return Fail(setting.line, "frequency " + std::string(setting.value) + " out of range for " +
                                    (fm ? "FM radio (76 to 108 MHz)" : "TV (40 to 1000 MHz)"));
    }
    kind_ = kind;
    // Cleared so each transmitter may use every key once.
    seen_.clear();
    switch (kind) {
      case Kind::kAnalog:
        current_ = AnalogStation{};
        break;
      case Kind::kFm:
        current_ = FmStation{};
        break;
      case Kind::kMultiplex:
        current_ = Multiplex{};
        break;
    }
    std::visit(
        [&](auto& transmitter) {
          transmitter.frequency = *frequency;
          transmitter.line = setting.line;
        },
        *current_);
    return true;
  }

  // Checks the transmitter being read and adds it to the air.
  bool Finish() {
    // No transmitter in progress, such as an empty file or one with only a name, is not an error.
    if (!current_) return true;
    // Moved out and reset first, so a failed check leaves no half-checked transmitter behind.
    Transmitter transmitter = std::move(*current_);
    current_.reset();
    if (auto* station = std::get_if<AnalogStation>(&transmitter)) {
      if (!seen_.contains("standard")) {
        return Fail(station->line, "analog station without \"standard\"");
      }
      air_.analog.push_back(std::move(*station));
    } else if (auto* radio = std::get_if<FmStation>(&transmitter)) {
      air_.fm.push_back(std::move(*radio));
    } else {
      auto& multiplex = std::get<Multiplex>(transmitter);
      if (!seen_.contains("delivery")) {
        return Fail(multiplex.line, "multiplex without \"delivery\"");
      }
      // Fixed widths fill in for 8-VSB, the QAMs and DVB-C; DVB-T without "bandwidth" gets 8 MHz.
      if (!seen_.contains("bandwidth")) {
        const std::uint32_t fixed = FixedBandwidth(multiplex.delivery);
        multiplex.bandwidth_mhz = fixed != 0 ? fixed : 8;
      }
      air_.multiplexes.push_back(std::move(multiplex));
    }
    return true;
  }

  bool SetCommon(Carrier& carrier, const setting_text::Setting& setting) {
    if (setting.key == "station") {
      carrier.name = std::string(setting.value);
      return true;
    }
    // Only station, level and snr reach SetCommon, because TakesKey filtered the keys and every
    // Set handles the rest itself. Past "level", the key must therefore be "snr".
    const std::optional<std::int32_t> number = ParseSigned(setting.value);
    if (setting.key == "level") {
      if (number && *number >= kLowestLevel && *number <= kHighestLevel) {
        carrier.level = *number;
        return true;
      }
      return Fail(setting.line,
                  "\"level\" takes dBuV from -40 to 130, not " + Quoted(setting.value));
    }
    if (number && *number >= 0 && *number <= static_cast<std::int32_t>(kHighestSnr)) {
      carrier.snr = *number;
      return true;
    }
    return Fail(setting.line, "\"snr\" takes dB from 0 to 99, not " + Quoted(setting.value));
  }

  // A file named relative to the air file.
  fs::path Resolve(std::string_view name) const {
    const fs::path path(name);
    return path.is_absolute() ? path : directory_ / path;
  }

  // The path is stored even when opening fails; the parse fails then anyway.
  bool SetSound(fs::path& sound, const setting_text::Setting& setting) {
    sound = Resolve(setting.value);
    std::string reason;
    if (WaveSound::Open(sound.string(), &reason)) return true;
    return Fail(setting.line, "sound file " + reason);
  }

  bool Set(AnalogStation& station, const setting_text::Setting& setting) {
    if (setting.key == "standard") {
      const std::optional<AnalogStandard> standard = StandardNamed(setting.value);
      if (standard) {
        station.standard = *standard;
        return true;
      }
      return Fail(setting.line,
                  "\"standard\" takes a standard such as \"NTSC-M\" or "
                  "\"PAL-B/G\", not " +
                      Quoted(setting.value));
    }
    if (setting.key == "channel") {
      // ParseNumber writes into the station directly, from 0 to kMaxChannel.
      if (ParseNumber(setting.value, kMaxChannel, &station.channel)) return true;
      return Fail(setting.line,
                  "\"channel\" takes a number from 0 to 999, not " + Quoted(setting.value));
    }
    if (setting.key == "picture") {
      station.picture = Resolve(setting.value);
      std::string reason;
      if (Y4mPictureSource::Open(station.picture.string(), &reason)) return true;
      return Fail(setting.line, "picture file " + reason);
    }
    if (setting.key == "sound") return SetSound(station.sound, setting);
    if (setting.key == "audio") {
      const std::optional<SoundMode> audio = SoundModeNamed(setting.value);
      if (audio) {
        station.audio = *audio;
        return true;
      }
      return Fail(setting.line,
                  "\"audio\" takes mono, stereo, stereo+sap or dual, not " + Quoted(setting.value));
    }
    if (setting.key == "captions") {
      for (const CaptionsName& row : kCaptionsNames) {
        if (setting.value != row.name) continue;
        station.captions = row.captions;
        return true;
      }
      return Fail(setting.line, "\"captions\" takes yes, pop-on, roll-up-2, roll-up-3 or no, not " +
                                    Quoted(setting.value));
    }
    return SetCommon(station, setting);
  }

  bool Set(FmStation& station, const setting_text::Setting& setting) {
    if (setting.key == "sound") return SetSound(station.sound, setting);
    if (setting.key == "audio") {
      // FM takes only mono and stereo, a subset of what analog stations accept.
      if (setting.value == "mono" || setting.value == "stereo") {
        station.audio = *SoundModeNamed(setting.value);
        return true;
      }
      return Fail(setting.line,
                  "\"audio\" of an FM station takes mono or stereo, not " + Quoted(setting.value));
    }
    return SetCommon(station, setting);
  }

  bool Set(Multiplex& multiplex, const setting_text::Setting& setting) {
    if (setting.key == "delivery") {
      const std::optional<Delivery> delivery = DeliveryNamed(setting.value);
      if (!delivery) {
        return Fail(setting.line,
                    "\"delivery\" takes 8-VSB, 64-QAM, 256-QAM, DVB-T or DVB-C, "
                    "not " +
                        Quoted(setting.value));
      }
      // Delivery and bandwidth are checked against each other in either order; this is the
      // delivery-after-bandwidth case. For example, "bandwidth = 7" then "delivery = 8-VSB" fails
      // with "8-VSB channels are 6 MHz wide".
      if (seen_.contains("bandwidth") && FixedBandwidth(*delivery) != 0 &&
          FixedBandwidth(*delivery) != multiplex.bandwidth_mhz) {
        return Fail(setting.line, std::string(setting.value) + " channels are " +
                                      std::to_string(FixedBandwidth(*delivery)) + " MHz wide");
      }
      multiplex.delivery = *delivery;
      return true;
    }
    if (setting.key == "bandwidth") {
      std::uint32_t mhz = 0;
      // An optional " MHz" suffix is dropped, so "7 MHz" and "7" are equal.
      const std::string_view value = setting.value.ends_with(" MHz")
                                         ? setting.value.substr(0, setting.value.size() - 4)
                                         : setting.value;
      // ParseNumber caps the value at 8 and the check requires at least 6, leaving 6, 7 or 8.
      if (!ParseNumber(value, 8, &mhz) || mhz < 6) {
        return Fail(setting.line,
                    "\"bandwidth\" takes 6, 7 or 8 (MHz), not " + Quoted(setting.value));
      }
      // The bandwidth-after-delivery case. Zero, from DVB-T or from no delivery yet, accepts any
      // width.
      const std::uint32_t fixed =
          seen_.contains("delivery") ? FixedBandwidth(multiplex.delivery) : 0;
      if (fixed != 0 && fixed != mhz) {
        return Fail(setting.line, std::string(NameOf(multiplex.delivery)) + " channels are " +
                                      std::to_string(fixed) + " MHz wide");
      }
      multiplex.bandwidth_mhz = mhz;
      return true;
    }
    if (setting.key == "services") {
      if (ParseNumber(setting.value, 2, &multiplex.services) && multiplex.services >= 1) {
        return true;
      }
      return Fail(setting.line, "\"services\" takes 1 or 2, not " + Quoted(setting.value));
    }
    if (setting.key == "service") {
      multiplex.service_name = std::string(setting.value);
      return true;
    }
    // The cable transmission's symbol rate in kilosymbols per second and its constellation.
    if (setting.key == "symbol_rate") {
      std::uint32_t ksymbols = 0;
      // "6900" becomes 6'900'000 symbols per second. Values from 1000 to 7200 are accepted.
      if (ParseNumber(setting.value, 7200, &ksymbols) && ksymbols >= 1000) {
        multiplex.symbol_rate = ksymbols * 1000;
        return true;
      }
      return Fail(setting.line,
                  "\"symbol_rate\" takes 1000 to 7200 (kS/s), not " + Quoted(setting.value));
    }
    if (setting.key == "constellation") {
      // The text must match exactly, such as "64-QAM"; "64" or "64-qam" fails.
      for (const std::uint32_t points : {16u, 32u, 64u, 128u, 256u}) {
        if (setting.value == std::to_string(points) + "-QAM") {
          multiplex.constellation = points;
          return true;
        }
      }
      return Fail(setting.line,
                  "\"constellation\" takes 16-QAM, 32-QAM, 64-QAM, 128-QAM or "
                  "256-QAM, not " +
                      Quoted(setting.value));
    }
    if (setting.key == "ts") {
      multiplex.transport_stream = Resolve(setting.value);
      std::string reason;
      if (TransportStreamFile::Open(multiplex.transport_stream.string(), &reason)) return true;
      return Fail(setting.line, "stream file " + reason);
    }
    return SetCommon(multiplex, setting);
  }

  const fs::path directory_;
  // Refers to the caller's string, which must outlive the parser.
  std::string& error_;
  Air air_;
  std::optional<Transmitter> current_;
  Kind kind_ = Kind::kAnalog;
  // The transparent comparator lets contains and find take string literals without building a
  // std::string.
  std::map<std::string, std::size_t, std::less<>> seen_;  // key -> line, in this transmitter
};

}  // namespace

std::optional<std::uint32_t> AirFile::ParseFrequency(std::string_view text) {
  // With no unit suffix the number counts hertz, with no decimals allowed.
  const Unit* unit = &kUnits[2];
  // kUnits lists the longest names first, so "MHz" and "kHz" match before "Hz".
  for (const Unit& candidate : kUnits) {
    if (text.ends_with(candidate.name)) {
      unit = &candidate;
      // Trimming removes the space before the unit, as in "55.25 MHz".
      text = setting_text::Trim(text.substr(0, text.size() - candidate.name.size()));
      break;
    }
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // A trailing point such as "55." is malformed.
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  // "88.5 kHz" passes (three decimals allowed), while "1.5 Hz" fails, since it is not whole hertz.
  if (fraction.size() > unit->decimals) return std::nullopt;
  std::uint32_t integer = 0;
  if (whole.empty() || whole.starts_with("0x") || !ParseNumber(whole, 0xFFFFFFFF, &integer)) {
    return std::nullopt;
  }
  // Computed in 64 bits so "5000 MHz" cannot wrap before the range check below.
  std::uint64_t hertz = std::uint64_t{integer} * unit->hertz;
  if (!fraction.empty()) {
    std::uint32_t digits = 0;
    if (!ParseNumber(fraction, 999'999, &digits)) return std::nullopt;
    // For "55.25 MHz": 55 gives 55'000'000, digits is 25, and the scale is 1'000'000 / 100 =
    // 10'000, so 250'000 is added, giving 55'250'000 Hz.
    std::uint64_t scale = unit->hertz;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale /= 10;
    hertz += std::uint64_t{digits} * scale;
  }
  // Anything above 4'294'967'295 Hz does not fit the uint32_t and is refused.
  if (hertz > 0xFFFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(hertz);
}

std::optional<Air> AirFile::Parse(std::string_view text, const fs::path& directory,
                                  std::string* error) {
  return AirFileParser(directory, error).Parse(text);
}

std::optional<Air> AirFile::Load(const fs::path& path, std::string* error) {
  std::string text;
  if (!setting_text::ReadWholeFile(path, &text)) {
    *error = path.string() + ": cannot be read";
    return std::nullopt;
  }
  // Relative picture, sound and stream names resolve against the air file's directory.
  std::optional<Air> air = Parse(text, path.parent_path(), error);
  if (!air) {
    *error = path.string() + ": " + *error;
    return std::nullopt;
  }
  // An air without a "name" takes the file's stem: "boards/europe.air" gives "europe".
  if (air->name.empty()) air->name = path.stem().string();
  return air;
}

}  // namespace tvb::sim

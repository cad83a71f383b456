// What the antenna or the cable carries: analog TV stations, FM radio stations and digital
// multiplexes, each at its frequency with its level and, optionally, its signal-to-noise
// ratio. Read from an air file (air_file.h, format in boards/README.md); the tuner models ask
// it which transmitter lies where they are tuned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/analog_standard.h"
#include "sim/caption_encoder.h"
#include "sim/sound_mode.h"

namespace tvb::sim {

// How a digital multiplex is sent.
enum class Delivery : std::uint8_t {
  kVsb8,    // ATSC 8-VSB, 6 MHz
  kQam64,   // J.83 Annex B 64-QAM, 6 MHz
  kQam256,  // J.83 Annex B 256-QAM, 6 MHz
  kDvbT,    // DVB-T, 6, 7 or 8 MHz
  kDvbC,    // DVB-C (J.83 Annex A), 8 MHz
};

// "8-VSB", "64-QAM", "256-QAM", "DVB-T", "DVB-C".
std::string_view NameOf(Delivery delivery);
std::optional<Delivery> DeliveryNamed(std::string_view name);

// How an analog TV channel of a standard lies on the air.
struct AnalogChannelLayout {
  std::uint32_t width_mhz;          // channel width: 6 (systems M and N), 7 (B) or 8
  std::uint32_t carrier_to_centre;  // picture carrier below the channel centre, in Hz
  std::uint32_t sound_spacing;      // sound carrier above the picture carrier, in Hz
  bool positive_modulation;         // system L: the picture's white is the strongest carrier
};
// The picture carrier lies 1.25 MHz above the channel's lower edge in every system: this far
// below the centre of a channel `width_mhz` wide.
constexpr std::uint32_t CarrierToCentre(std::uint32_t width_mhz) {
  return width_mhz * 500'000 - 1'250'000;
}
// The system's signal, with B/G in G's 8 MHz raster.
AnalogChannelLayout LayoutOf(AnalogStandard standard);
// A channel whose picture carrier is `carrier`. Systems B and G send the same signal in two
// rasters: B's 7 MHz channels below 300 MHz (Bands I and III and the cable channels there),
// G's 8 MHz channels above (UHF and the cable's hyperband).
AnalogChannelLayout LayoutOf(AnalogStandard standard, std::uint32_t carrier);

// What every transmitter has.
struct Carrier {
  std::string name;         // station or multiplex name, shown in the test picture
  std::uint32_t frequency;  // Hz: picture carrier (analog TV), carrier (FM), centre (digital)
  std::int32_t level = 60;  // dBuV at the antenna input
  std::optional<std::int32_t> snr;  // dB; none: clean
  std::size_t line = 0;             // where the air file describes it, for messages
};

struct AnalogStation : Carrier {
  AnalogStandard standard = AnalogStandard::kNtscM;
  std::uint32_t channel = 0;
  std::filesystem::path picture;         // a Y4M file; empty: the test pattern
  std::filesystem::path sound;           // a WAV file; empty: the station's tones
  SoundMode audio = SoundMode::kStereo;  // what its sound carrier brings
  // Line-21 captions (525-line standards only); none: the station sends none.
  std::optional<CaptionEncoder::Style> captions = CaptionEncoder::Style::kPopOn;

  AnalogChannelLayout Layout() const { return LayoutOf(standard, frequency); }
  std::uint32_t Centre() const { return frequency + Layout().carrier_to_centre; }
};

struct FmStation : Carrier {
  std::filesystem::path sound;           // a WAV file; empty: the station's tones
  SoundMode audio = SoundMode::kStereo;  // mono or stereo
};

struct Multiplex : Carrier {
  Delivery delivery = Delivery::kVsb8;
  std::uint32_t bandwidth_mhz = 6;
  std::uint32_t services = 1;  // services of the generated stream: 1 or 2
  // What the generated stream names its services ("<name> <n>"); empty: the multiplex's name.
  std::string service_name;
  std::filesystem::path transport_stream;  // a .ts file, looped; empty: generated
  // DVB-C: symbols per second and the QAM constellation's points.
  std::uint32_t symbol_rate = 6'900'000;
  std::uint32_t constellation = 64;
};

class Air {
 public:
  std::string name;
  std::string description;
  std::vector<AnalogStation> analog;
  std::vector<FmStation> fm;
  std::vector<Multiplex> multiplexes;

  // The analog station whose picture carrier lies within `tolerance` of `carrier`.
  const AnalogStation* AnalogStationNear(std::uint32_t carrier, std::uint32_t tolerance) const;
  // The FM station within `tolerance` of `frequency`.
  const FmStation* FmStationNear(std::uint32_t frequency, std::uint32_t tolerance) const;
  // The multiplex sent with `delivery` whose centre lies within `tolerance` of `frequency`:
  // what a demodulator set for that delivery finds there.
  const Multiplex* MultiplexNear(std::uint32_t frequency, Delivery delivery,
                                 std::uint32_t tolerance) const;
};

}  // namespace tvb::sim

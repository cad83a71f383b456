// The sound of each station on the air: its WAV file, or two tones of its own. The tones are
// whole hertz derived from the station's frequency F (the picture carrier of a TV station,
// the carrier of an FM station): left = 200 Hz + 10 Hz x ((F / 100 kHz) mod 197), right =
// 1.5 x left, so 200 to 2160 Hz left and 300 to 3240 Hz right, at the test tone's level.
// Stations on a 100 kHz grid get different tones unless they lie a multiple of 19.7 MHz
// apart. A station's second programme (its SAP or second language) is one more tone, 2 x
// left on both channels, whether its main sound is a file or its tones. A station's sound is
// made when it is first asked for and kept (by name, frequency and file). Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "sim/air.h"
#include "sim/programme_mix.h"
#include "sim/sound_source.h"

namespace tvb::sim {

class StationSounds {
 public:
  struct Tones {
    std::uint32_t left_hz;
    std::uint32_t right_hz;
    std::uint32_t second_hz;  // the second programme
  };
  static Tones TonesOf(std::uint32_t frequency);

  // The sound of `station` with its sound file `sound` (empty: its tones). A file that can no
  // longer be played (the air file checked it) gives the tones. Valid as long as this object.
  const SoundSource& Of(const Carrier& station, const std::filesystem::path& sound);
  // The station's programmes put out as `layout` says. Valid as long as this object.
  const SoundSource& Mixed(const Carrier& station, const std::filesystem::path& sound,
                           ProgrammeMix::Layout layout);

 private:
  using Key = std::tuple<std::string, std::uint32_t, std::filesystem::path>;
  const SoundSource& OfLocked(const Key& key, std::uint32_t frequency);
  const SoundSource& SecondOfLocked(const Key& key, std::uint32_t frequency);

  std::mutex mutex_;
  std::map<Key, std::unique_ptr<SoundSource>> sounds_;
  std::map<Key, std::unique_ptr<SoundSource>> seconds_;
  std::map<std::pair<Key, ProgrammeMix::Layout>, std::unique_ptr<SoundSource>> mixes_;
};

}  // namespace tvb::sim

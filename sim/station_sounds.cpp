// Each station's sound.
#include "sim/station_sounds.h"

#include "sim/tone_generator.h"
#include "sim/wave_sound.h"

namespace tvb::sim {
namespace {

constexpr std::uint32_t kLowestLeftHz = 200;
constexpr std::uint32_t kStepHz = 10;
// A prime number of steps, so that the 6, 7 and 8 MHz TV rasters and the 100 and 200 kHz FM
// rasters run through every step before a tone repeats.
constexpr std::uint32_t kSteps = 197;
constexpr std::uint32_t kRaster = 100'000;

}  // namespace

StationSounds::Tones StationSounds::TonesOf(std::uint32_t frequency) {
  const std::uint32_t left = kLowestLeftHz + kStepHz * (frequency / kRaster % kSteps);
  return {left, left * 3 / 2, left * 2};  // whole numbers: left is a multiple of 10 Hz
}

const SoundSource& StationSounds::OfLocked(const Key& key, std::uint32_t frequency) {
  std::unique_ptr<SoundSource>& made = sounds_[key];
  const std::filesystem::path& sound = std::get<2>(key);
  if (!made && !sound.empty()) {
    std::string ignored;  // the air file was checked; a file gone since gives the tones
    made = WaveSound::Open(sound.string(), &ignored);
  }
  if (!made) {
    const Tones tones = TonesOf(frequency);
    made = std::make_unique<ToneGenerator>(tones.left_hz, tones.right_hz);
  }
  return *made;
}

const SoundSource& StationSounds::SecondOfLocked(const Key& key, std::uint32_t frequency) {
  std::unique_ptr<SoundSource>& made = seconds_[key];
  if (!made) {
    const Tones tones = TonesOf(frequency);
    made = std::make_unique<ToneGenerator>(tones.second_hz, tones.second_hz);
  }
  return *made;
}

const SoundSource& StationSounds::Of(const Carrier& station, const std::filesystem::path& sound) {
  std::lock_guard guard(mutex_);
  return OfLocked({station.name, station.frequency, sound}, station.frequency);
}

const SoundSource& StationSounds::Mixed(const Carrier& station, const std::filesystem::path& sound,
                                        ProgrammeMix::Layout layout) {
  std::lock_guard guard(mutex_);
  const Key key{station.name, station.frequency, sound};
  std::unique_ptr<SoundSource>& made = mixes_[{key, layout}];
  if (!made) {
    made = std::make_unique<ProgrammeMix>(OfLocked(key, station.frequency),
                                          SecondOfLocked(key, station.frequency), layout);
  }
  return *made;
}

}  // namespace tvb::sim

// A station's sound from a WAV file, played in a loop from the start of virtual time: 16-bit
// PCM, mono (the same on both channels) or stereo, at any sample rate; sample n of the sound
// is the file's frame n x rate / 48000 (nearest earlier frame), modulo its length. The whole
// file is read at opening. A file without frames is silent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sound_source.h"

namespace tvb::sim {

class WaveSound : public SoundSource {
 public:
  // Nothing, with the reason in `error`, when the file cannot be read, is not a RIFF WAVE
  // file, lacks its format or data chunk, or is not 16-bit PCM of one or two channels.
  static std::unique_ptr<WaveSound> Open(const std::string& path, std::string* error);

  std::uint32_t rate() const { return rate_; }
  std::size_t frames() const { return left_.size(); }

  std::int16_t Sample(unsigned channel, std::uint64_t n) const override;

 private:
  WaveSound() = default;

  std::uint32_t rate_ = kSampleRate;
  std::vector<std::int16_t> left_;
  std::vector<std::int16_t> right_;
};

}  // namespace tvb::sim

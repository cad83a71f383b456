// The bridge's audio interface: the sound of the input (a fixed source such as the test tone,
// or whatever a feed names at the time: the received station's, or silence) as 48 kHz 16-bit
// stereo PCM (left then right, least significant byte first), each sample sent once its time
// has come. It flows while
// its gate (the audio enable bit in host register 0x18) is open, starting with the sample
// due then; a host more than 100 ms behind loses the oldest samples.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "sim/sound_source.h"
#include "sim/stream_source.h"

namespace tvb::sim {

class PcmAudioSource : public StreamSource {
 public:
  using Gate = std::function<bool()>;
  // The sound now; nullptr: silence. Asked once per packet.
  using SoundFeed = std::function<const SoundSource*()>;
  static constexpr std::size_t kBytesPerFrame = 4;  // one stereo sample
  static constexpr std::uint64_t kMaxBacklog = SoundSource::kSampleRate / 10;

  PcmAudioSource(SoundFeed sound, Gate gate);
  // Always `sound`, which outlives the source.
  PcmAudioSource(const SoundSource& sound, Gate gate);

  std::size_t Produce(std::int64_t time, std::span<std::uint8_t> buffer) override;
  // The sample due at `time` (clock time, 100-ns units).
  static std::uint64_t SampleAt(std::int64_t time);

 private:
  const SoundFeed sound_;
  const Gate gate_;
  std::optional<std::uint64_t> next_;  // the next sample to send, while flowing
};

}  // namespace tvb::sim

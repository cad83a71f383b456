// The sound on the audio interface.
#include "sim/pcm_audio_source.h"

#include <algorithm>

namespace tvb::sim {

// Converts clock time into the number of samples due and, on each call, sends the frames from
// next_ up to that number, as many as the buffer holds. next_ carries the position from call to
// call and is cleared while the gate is shut, so reopening starts at the sample due then.
PcmAudioSource::PcmAudioSource(SoundFeed sound, Gate gate)
    : sound_(std::move(sound)), gate_(std::move(gate)) {}

PcmAudioSource::PcmAudioSource(const SoundSource& sound, Gate gate)
    : PcmAudioSource([&sound] { return &sound; }, std::move(gate)) {}

std::uint64_t PcmAudioSource::SampleAt(std::int64_t time) {
  if (time <= 0) return 0;
  return static_cast<std::uint64_t>(time) * SoundSource::kSampleRate / 10'000'000;
}

std::size_t PcmAudioSource::Produce(std::int64_t time, std::span<std::uint8_t> buffer) {
  if (!gate_()) {
    next_.reset();
    return 0;
  }
  const std::uint64_t due = SampleAt(time);
  if (!next_) next_ = due;
  // A host more than kMaxBacklog samples (a tenth of the rate) behind skips ahead, so at most that
  // many stay due.
  if (due - *next_ > kMaxBacklog) next_ = due - kMaxBacklog;
  const auto count = static_cast<std::size_t>(
      std::min<std::uint64_t>(due - *next_, buffer.size() / kBytesPerFrame));
  const SoundSource* sound = count > 0 ? sound_() : nullptr;
  std::uint8_t* out = buffer.data();
  for (std::size_t i = 0; i < count; ++i, ++*next_) {
    for (unsigned channel = 0; channel < 2; ++channel) {
      const auto bits =
          static_cast<std::uint16_t>(sound != nullptr ? sound->Sample(channel, *next_) : 0);
      *out++ = static_cast<std::uint8_t>(bits & 0xFF);
      *out++ = static_cast<std::uint8_t>(bits >> 8);
    }
  }
  return count * kBytesPerFrame;
}

}  // namespace tvb::sim

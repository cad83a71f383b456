// The virtual board's analog video connectors (composite, S-Video and the tuner's output) with
// the signal each one carries, and how the baseband connectors are wired to the sources of
// the analog front end's channel 1. Tests put signals on them; the tuner's output can instead
// follow what the board receives (a feed, reception.h). Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/analog_standard.h"
#include "sim/sound_mode.h"

namespace tvb::sim {

enum class AnalogConnector : std::uint8_t { kComposite, kSVideo, kTuner };

class AnalogInputs {
 public:
  static constexpr std::size_t kConnectors = 3;

  // Every connector starts without a signal.
  AnalogInputs() = default;
  AnalogInputs(const AnalogInputs&) = delete;
  AnalogInputs& operator=(const AnalogInputs&) = delete;

  // What the tuner's output carries: the received TV station's picture and sound, or in
  // radio mode an FM station's sound alone.
  struct TunerOutput {
    std::optional<AnalogStandard> picture;
    std::optional<SoundMode> sound;
  };
  // Asked at each look while the tuner connector has no set signal (a set one stands for a
  // signal fed in directly). An empty function takes it away. The feed must not call back
  // into this object.
  using Feed = std::function<TunerOutput()>;
  void SetTunerFeed(Feed feed);

  // A signal of `standard` on the connector; std::nullopt takes the signal away.
  void SetSignal(AnalogConnector connector, std::optional<AnalogStandard> standard);
  std::optional<AnalogStandard> Signal(AnalogConnector connector) const;
  // The sound of a signal set on the connector; mono until set.
  void SetSound(AnalogConnector connector, SoundMode sound);
  // The sound carrier on the connector: the set signal's sound, or on the tuner what the
  // feed says; nothing without either.
  std::optional<SoundMode> Sound(AnalogConnector connector) const;

  // The baseband connector wired to front-end channel 1's source `source` (1-based, as the
  // channel's source select names it): 1 is the S-Video luma pin, 2 the composite jack; the
  // other sources are not connected.
  static std::optional<AnalogConnector> BasebandAt(std::uint32_t source);

 private:
  mutable std::mutex mutex_;
  std::array<std::optional<AnalogStandard>, kConnectors> signals_{};
  std::array<SoundMode, kConnectors> sounds_{};
  std::shared_ptr<const Feed> tuner_feed_;
};

}  // namespace tvb::sim

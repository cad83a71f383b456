// Signals on the virtual board's analog connectors.
#include "sim/analog_inputs.h"

namespace tvb::sim {

namespace {

std::size_t IndexOf(AnalogConnector connector) {
  return static_cast<std::size_t>(connector);
}

}  // namespace

void AnalogInputs::SetSignal(AnalogConnector connector, std::optional<AnalogStandard> standard) {
  std::lock_guard guard(mutex_);
  // The enum value is the array index (composite 0, S-Video 1, tuner 2).
  signals_[IndexOf(connector)] = standard;
}

void AnalogInputs::SetTunerFeed(Feed feed) {
  std::lock_guard guard(mutex_);
  // An empty function is kept as nullptr so the lookups can test it; holding the feed through a
  // shared_ptr lets a reader call it after releasing the lock even if it is replaced meanwhile.
  tuner_feed_ = feed ? std::make_shared<const Feed>(std::move(feed)) : nullptr;
}

std::optional<AnalogStandard> AnalogInputs::Signal(AnalogConnector connector) const {
  std::shared_ptr<const Feed> feed;
  {
    std::lock_guard guard(mutex_);
    const std::optional<AnalogStandard>& set = signals_[IndexOf(connector)];
    // A set signal always wins over the feed, and only the tuner connector consults the feed.
    if (connector != AnalogConnector::kTuner || set || !tuner_feed_) return set;
    feed = tuner_feed_;
  }
  // Asked without the lock: the feed reads other parts of the board.
  return (*feed)().picture;
}

void AnalogInputs::SetSound(AnalogConnector connector, SoundMode sound) {
  std::lock_guard guard(mutex_);
  sounds_[IndexOf(connector)] = sound;
}

std::optional<SoundMode> AnalogInputs::Sound(AnalogConnector connector) const {
  std::shared_ptr<const Feed> feed;
  {
    std::lock_guard guard(mutex_);
    // A connector with a set signal reports its stored sound, even the tuner; without one only the
    // tuner's feed can supply a sound.
    if (signals_[IndexOf(connector)]) return sounds_[IndexOf(connector)];
    if (connector != AnalogConnector::kTuner || !tuner_feed_) return std::nullopt;
    feed = tuner_feed_;
  }
  return (*feed)().sound;
}

std::optional<AnalogConnector> AnalogInputs::BasebandAt(std::uint32_t source) {
  // Sources 0 and 3 upward are not wired and give nothing.
  switch (source) {
    case 1:
      return AnalogConnector::kSVideo;
    case 2:
      return AnalogConnector::kComposite;
    default:
      return std::nullopt;
  }
}

}  // namespace tvb::sim

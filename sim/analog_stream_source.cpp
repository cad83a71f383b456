// Real-time delivery of the analog fields on one endpoint.
#include "sim/analog_stream_source.h"

#include <algorithm>
#include <cstring>

namespace tvb::sim {
namespace {

// One packet in 16 is empty and one in 16 short.
constexpr std::uint32_t kShapingPeriod = 16;

}  // namespace

AnalogStreamSource::AnalogStreamSource(AnalogSignalGenerator& signal,
                                       AnalogSignalGenerator::Stream stream, Gate gate,
                                       std::optional<std::uint32_t> shaping_seed)
    : signal_(signal),
      stream_(stream),
      gate_(std::move(gate)),
      shaping_(shaping_seed.has_value()),
      random_(shaping_seed.value_or(0) | 1u) {}

std::size_t AnalogStreamSource::Shape(std::size_t room) {
  if (!shaping_ || room == 0) return room;
  // xorshift32: cheap and the same sequence on every run.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  switch (random_ % kShapingPeriod) {
    case 0:
      return 0;
    case 1:
      return (random_ >> 8) % room;
    default:
      return room;
  }
}

bool AnalogStreamSource::NextField(std::int64_t time) {
  if (clock_->FieldStart(next_field_) > time) return false;
  // More than a whole field behind: the fields in between are lost.
  next_field_ = std::max(next_field_, clock_->FieldAt(time));
  field_ = next_field_++;
  bytes_.clear();
  sent_ = 0;
  signal_.BuildField(stream_, field_, *clock_, bytes_);
  return true;
}

std::size_t AnalogStreamSource::Produce(std::int64_t time, std::span<std::uint8_t> buffer) {
  if (!gate_()) {
    clock_.reset();
    return 0;
  }
  const AnalogSignalGenerator::FieldClock clock = signal_.Clock();
  if (clock_ != clock) {
    // Starting, or the decoder changed its line standard: begin at the next field.
    clock_ = clock;
    next_field_ = clock.FieldAt(time) + 1;
    bytes_.clear();
    sent_ = 0;
  }
  const std::size_t room = Shape(buffer.size());
  std::size_t written = 0;
  while (written < room) {
    if (sent_ == bytes_.size() && !NextField(time)) break;
    const std::int64_t start = clock_->FieldStart(field_);
    const std::int64_t period = clock_->FieldStart(field_ + 1) - start;
    const std::int64_t elapsed = std::min(time - start, period);
    const auto due =
        static_cast<std::size_t>(static_cast<std::int64_t>(bytes_.size()) * elapsed / period);
    const std::size_t count = std::min(due - std::min(due, sent_), room - written);
    if (count == 0) break;
    std::memcpy(buffer.data() + written, bytes_.data() + sent_, count);
    written += count;
    sent_ += count;
  }
  return written;
}

}  // namespace tvb::sim

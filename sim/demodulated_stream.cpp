// Lock-gated, rate-paced transport stream of a demodulator.
#include "sim/demodulated_stream.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/kernel/clock.h"

namespace tvb::sim {

namespace {

// Bits in one transport packet, the unit DuePackets divides by.
constexpr std::uint64_t kPacketBits = TransportStreamSource::kPacketSize * 8;

// Level and signal to noise are not compared, so a change in either does not end the lock.
bool SameMultiplex(const Multiplex& a, const Multiplex& b) {
  return a.frequency == b.frequency && a.delivery == b.delivery && a.name == b.name;
}

}  // namespace

// In bits per second; a delivery not listed gives 0, and then no packet ever becomes due.
std::uint32_t DemodulatedStream::BitRate(Delivery delivery) {
  switch (delivery) {
    case Delivery::kVsb8:
      return 19'392'658;
    case Delivery::kQam64:
      return 26'970'350;
    case Delivery::kQam256:
      return 38'810'700;
    case Delivery::kDvbT:
      return 24'128'342;  // 64-QAM, rate 3/4, guard 1/4 in 8 MHz
    case Delivery::kDvbC:
      return 51'000'000;  // 256-QAM at 6.9 Mbaud
  }
  return 0;
}

DemodulatedStream::DemodulatedStream(const Reception& reception, Gate gate)
    : reception_(reception), gate_(std::move(gate)) {}

// The source is opened before the mutex is taken, so Produce is not held up by the open; a failed
// open leaves source_ null and the input silent. Resetting taken_ and fed_bit_rate_ starts the
// count afresh at `from`, paced by the delivery's rate.
void DemodulatedStream::Lock(const Multiplex& multiplex, std::int64_t from) {
  std::string error;
  std::unique_ptr<TransportStreamSource> source = reception_.OpenTransportStream(multiplex, &error);
  std::lock_guard guard(mutex_);
  multiplex_ = multiplex;
  from_ = from;
  source_ = std::move(source);
  taken_ = 0;
  fed_bit_rate_.reset();
}

void DemodulatedStream::Unlock() {
  // Declared before the guard, so it is destroyed after the mutex is released.
  std::unique_ptr<TransportStreamSource> old;  // torn down outside the lock
  std::lock_guard guard(mutex_);
  multiplex_.reset();
  old = std::move(source_);
  fed_bit_rate_.reset();
}

void DemodulatedStream::Feed(std::unique_ptr<TransportStreamSource> source, std::uint32_t bit_rate,
                             std::int64_t from) {
  std::unique_ptr<TransportStreamSource> old;  // a coder is torn down outside the lock
  std::lock_guard guard(mutex_);
  // With no multiplex, LockedAt reports nothing while fed, and Produce gates only on `from`.
  multiplex_.reset();
  from_ = from;
  old = std::move(source_);
  source_ = std::move(source);
  taken_ = 0;
  fed_bit_rate_ = bit_rate;
}

std::optional<Multiplex> DemodulatedStream::LockedAt(std::int64_t time) const {
  std::lock_guard guard(mutex_);
  return LockedAtLocked(time);
}

// Needs mutex_ held.
std::optional<Multiplex> DemodulatedStream::LockedAtLocked(std::int64_t time) const {
  if (!multiplex_ || time < from_) return std::nullopt;
  const std::optional<Multiplex> received = reception_.ReceivedMultiplex(multiplex_->delivery);
  if (!received || !SameMultiplex(*received, *multiplex_)) return std::nullopt;
  return multiplex_;
}

// Recomputed from from_ each time rather than summed per call, so fractions of a packet are never
// lost; e.g. one second at the 8-VSB rate is 19,392,658 / kPacketBits packets, rounded down.
// Relies on Produce's checks: time is not before from_, and a multiplex is set unless fed.
std::uint64_t DemodulatedStream::DuePackets(std::int64_t time) const {
  const auto elapsed = static_cast<std::uint64_t>(time - from_);
  const std::uint64_t rate = fed_bit_rate_ ? *fed_bit_rate_ : BitRate(multiplex_->delivery);
  return elapsed * rate / (kPacketBits * static_cast<std::uint64_t>(kTicksPerSecond));
}

std::size_t DemodulatedStream::Produce(std::int64_t time, std::span<std::uint8_t> buffer) {
  std::lock_guard guard(mutex_);
  if (!source_) return 0;
  if (fed_bit_rate_ ? time < from_ : !LockedAtLocked(time)) return 0;
  const std::uint64_t due = DuePackets(time);
  // What the bridge drops: everything while the input is disabled, and what overflows its FIFO.
  const std::uint64_t keep = gate_() ? kFifoPackets : 0;
  std::array<std::uint8_t, TransportStreamSource::kPacketSize> dropped;
  // Keeps the source in step with the clock: with 100 packets due and 10 taken, an open gate drops
  // 26 and leaves 64, a closed gate drops all 90.
  for (; due - taken_ > keep; ++taken_) source_->NextPacket(dropped);
  // Room rounds down to whole packets; a partial packet's space stays unused.
  const std::uint64_t room = buffer.size() / TransportStreamSource::kPacketSize;
  const std::uint64_t packets = std::min(due - taken_, room);
  for (std::uint64_t packet = 0; packet < packets; ++packet, ++taken_) {
    source_->NextPacket(std::span<std::uint8_t, TransportStreamSource::kPacketSize>(buffer.subspan(
        packet * TransportStreamSource::kPacketSize, TransportStreamSource::kPacketSize)));
  }
  return static_cast<std::size_t>(packets * TransportStreamSource::kPacketSize);
}

}  // namespace tvb::sim

// The transport stream a demodulator sends into one of the bridge's transport-stream inputs,
// as the source of that input's endpoint. A demodulator model says when it will be locked on
// which multiplex (Lock) and when it lets go (Unlock); from the lock time on, the input
// carries the multiplex's transport stream packet for packet at the multiplex's bit rate,
// for as long as the tuner still brings that multiplex in. Packets that come while the
// input's enable bit is clear are lost, as they are in the bridge; a host that falls behind
// loses the oldest ones beyond the bridge's FIFO. While nothing is locked the input is
// silent. Another chip may feed the input instead (Feed). Thread-safe; the demodulator models ask
// it whether they are locked (LockedAt).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "sim/air.h"
#include "sim/reception.h"
#include "sim/stream_source.h"
#include "sim/transport_stream_source.h"

namespace tvb::sim {

class DemodulatedStream : public StreamSource {
 public:
  using Gate = std::function<bool()>;

  // Packets the bridge holds for a host that does not fetch them.
  static constexpr std::uint64_t kFifoPackets = 64;

  // The useful bit rate of a multiplex sent with `delivery`, in bits per second.
  static std::uint32_t BitRate(Delivery delivery);

  // `reception` outlives the object; `gate` says whether the bridge takes the input's data.
  DemodulatedStream(const Reception& reception, Gate gate);

  // The demodulator is locked on `multiplex` from `from` (clock time) on; the stream starts
  // with the multiplex's first packet then.
  void Lock(const Multiplex& multiplex, std::int64_t from);
  void Unlock();
  // The input driven by another chip (the MPEG encoder's output): `source`'s packets at
  // `bit_rate` from `from` (clock time) on, whatever the tuner brings in, until Unlock.
  void Feed(std::unique_ptr<TransportStreamSource> source, std::uint32_t bit_rate,
            std::int64_t from);
  // The multiplex locked at `time`: none before the lock time, after Unlock, or once the
  // tuner no longer brings the multiplex in with its delivery.
  std::optional<Multiplex> LockedAt(std::int64_t time) const;

  std::size_t Produce(std::int64_t time, std::span<std::uint8_t> buffer) override;

 private:
  std::optional<Multiplex> LockedAtLocked(std::int64_t time) const;
  // Packets due from the lock time up to `time`.
  std::uint64_t DuePackets(std::int64_t time) const;

  const Reception& reception_;
  const Gate gate_;
  mutable std::mutex mutex_;
  std::optional<Multiplex> multiplex_;
  std::int64_t from_ = 0;
  std::unique_ptr<TransportStreamSource> source_;  // none when the stream cannot be played
  std::uint64_t taken_ = 0;                        // packets taken from the source
  std::optional<std::uint32_t> fed_bit_rate_;      // set while another chip feeds the input
};

}  // namespace tvb::sim

// Turns the embedded audio packets of the horizontal blanking into interleaved 16-bit stereo
// buffers of the audio pin.
#pragma once

#include <cstdint>

#include "platform/kernel/mutex.h"
#include "streaming/frame_pin.h"

namespace tvb {

class HancAudioCollector {
 public:
  HancAudioCollector() = default;
  HancAudioCollector(const HancAudioCollector&) = delete;
  HancAudioCollector& operator=(const HancAudioCollector&) = delete;

  void AttachPin(FramePin* pin);
  void DetachPin();
  // The collector's lock. The parser holds it over all the packets it hands over at once, so
  // that they cost one acquisition rather than one per packet.
  Mutex& lock() { return lock_; }

  // One embedded audio packet: SDID bit 0 = left samples present, bit 1 = right samples
  // present; `user_data` holds `user_length` bytes of big-endian 16-bit samples. The caller
  // holds lock().
  void Deliver(std::uint8_t sdid, const std::uint8_t* user_data, std::uint32_t user_length);

 private:
  // The samples of one channel in one packet: big-endian words, `count` of them.
  struct Samples {
    const std::uint8_t* words = nullptr;
    std::uint32_t count = 0;
  };

  // Stores samples of one channel from `first` on at its interleaved word positions (left
  // even, right odd) until the buffer is full; returns the index of the first unstored one.
  std::uint32_t Store(const Samples& samples, std::uint32_t first, std::uint32_t parity,
                      std::uint32_t& stored_count);

  FrameBuffer* current_frame_ = nullptr;
  std::uint32_t left_count_ = 0;
  std::uint32_t right_count_ = 0;
  FramePin* pin_ = nullptr;
  Mutex lock_{LockClass::kSinkLock};
};

}  // namespace tvb

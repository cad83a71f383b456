// Turns the embedded audio packets of the horizontal blanking into interleaved 16-bit stereo
// buffers of the audio pin.
#include "streaming/hanc_audio_collector.h"

#include <algorithm>
#include <mutex>

namespace tvb {

namespace {

// Samples per channel that one packet carries at most (8 bytes of user data per channel).
constexpr std::uint32_t kSamplesPerChannel = 4;
constexpr std::uint32_t kChannelBytes = 2 * kSamplesPerChannel;
// A full audio buffer is completed with these frame-information flags.
constexpr std::uint32_t kAudioFlags = 2;

// Whole 16-bit words of user data between `begin` and `begin + kChannelBytes`.
std::uint32_t WordsAt(std::uint32_t user_length, std::uint32_t begin) {
  if (user_length <= begin) return 0;
  return std::min(kSamplesPerChannel, (user_length - begin) / 2);
}

}  // namespace

void HancAudioCollector::AttachPin(FramePin* pin) {
  std::lock_guard guard(lock_);
  current_frame_ = nullptr;
  left_count_ = 0;
  right_count_ = 0;
  pin_ = pin;
}

void HancAudioCollector::DetachPin() {
  AttachPin(nullptr);
}

std::uint32_t HancAudioCollector::Store(const Samples& samples, std::uint32_t first,
                                        std::uint32_t parity, std::uint32_t& stored_count) {
  const std::uint32_t capacity_words = current_frame_->FrameExtent / 2;
  std::uint8_t* data = current_frame_->Data;
  // A local count: the stores through `data` would otherwise make the compiler reload it.
  std::uint32_t stored = stored_count;
  std::uint32_t index = first;
  for (; index < samples.count; ++index) {
    const std::uint32_t word = 2 * stored + parity;
    if (word >= capacity_words) break;
    // The bridge sends the most significant byte first; the buffer holds little-endian PCM.
    data[2 * word] = samples.words[2 * index + 1];
    data[2 * word + 1] = samples.words[2 * index];
    ++stored;
  }
  stored_count = stored;
  return index;
}

void HancAudioCollector::Deliver(std::uint8_t sdid, const std::uint8_t* user_data,
                                 std::uint32_t user_length) {
  if (pin_ == nullptr) return;
  if (current_frame_ == nullptr) current_frame_ = pin_->AcquireFrame();
  if (current_frame_ == nullptr) return;

  // Only the words the packet really carries are samples; a short packet gives fewer.
  Samples left;
  Samples right;
  switch (sdid & 0x03u) {
    case 3:
      left = {user_data, WordsAt(user_length, 0)};
      right = {user_data + kChannelBytes, WordsAt(user_length, kChannelBytes)};
      break;
    case 1:
      left = {user_data, WordsAt(user_length, 0)};
      break;
    case 2:
      right = {user_data, WordsAt(user_length, 0)};
      break;
    default:
      return;
  }

  const std::uint32_t left_stored = Store(left, 0, 0, left_count_);
  const std::uint32_t right_stored = Store(right, 0, 1, right_count_);
  const std::uint32_t full = current_frame_->FrameExtent / 4;
  if (left_count_ < full || right_count_ < full) return;

  current_frame_->DataUsed = current_frame_->FrameExtent;
  pin_->CompleteFrame(kAudioFlags);
  left_count_ = 0;
  right_count_ = 0;
  current_frame_ = pin_->AcquireFrame();
  if (current_frame_ == nullptr) return;
  Store(left, left_stored, 0, left_count_);
  Store(right, right_stored, 1, right_count_);
}

}  // namespace tvb

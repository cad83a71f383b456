// A tiny streaming minidriver for the framework's pin tests: one static filter with a tuner
// input pin that processes the application's 16-byte tuning notes, and a capture output pin
// whose "engine" is the test itself (Fill). The capture pin works as the system's capture pins
// do: leading edge, clone, advance; completion of the oldest clone with its time stamp and
// frame information; clones flushed when leaving run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/mutex.h"
#include "platform/ks/device_descriptor.h"
#include "platform/ks/guid.h"
#include "platform/ks/pin.h"
#include "platform/ks/reference_clock.h"

namespace tvb::ks::stream_dummy {

inline constexpr Guid kStreamReference{"{1C3F0D11-9A61-4E8B-8C27-6E0B4A3D2F01}"};
inline constexpr Guid kCaptureMajor{"{1C3F0D12-9A61-4E8B-8C27-6E0B4A3D2F01}"};
inline constexpr Guid kCaptureSub{"{1C3F0D13-9A61-4E8B-8C27-6E0B4A3D2F01}"};
inline constexpr Guid kCaptureSpecifier{"{1C3F0D14-9A61-4E8B-8C27-6E0B4A3D2F01}"};
inline constexpr Guid kTunerMajor{"{1C3F0D15-9A61-4E8B-8C27-6E0B4A3D2F01}"};

inline constexpr std::uint32_t kTunerPin = 0;
inline constexpr std::uint32_t kCapturePin = 1;

// Capture range: the 64-byte head and the frame sizes served, 4096 to 65536 bytes.
inline constexpr std::uint32_t kRangeSize = 72;
inline constexpr std::uint32_t kMinFrameSize = 4096;
inline constexpr std::uint32_t kMaxFrameSize = 65536;
// The capture pin's second range, of the same format type: large frames only.
inline constexpr std::uint32_t kLargeMinFrameSize = 200000;
inline constexpr std::uint32_t kLargeMaxFrameSize = 300000;
// Capture format: the 64-byte head and the frame size.
inline constexpr std::uint32_t kFormatSize = 68;
inline constexpr std::uint32_t kFrames = 3;
inline constexpr std::int64_t kFrameDuration = 333667;
// Frame information after the stream header: ExtendedHeaderSize, flags, PictureNumber.
inline constexpr std::uint32_t kFrameInfoSize = 16;
inline constexpr std::uint32_t kHeaderSize = 56 + kFrameInfoSize;
inline constexpr std::uint32_t kTunerChangeFlag = 0x100;
inline constexpr std::uint32_t kTunerNoteSize = 16;

// Bytes an application builds.
std::vector<std::uint8_t> CaptureRange(std::uint32_t min_size, std::uint32_t max_size,
                                       const Guid& specifier = kCaptureSpecifier);
std::vector<std::uint8_t> CaptureFormat(std::uint32_t frame_size);
std::vector<std::uint8_t> TunerFormat();

// The capture pin's context.
class CapturePin {
 public:
  explicit CapturePin(Pin& pin) : pin_(pin) {}

  // The engine's side: fills the next buffer with `value` and completes it with `flags`;
  // false when the pin is not attached (not running) or has no buffer.
  bool Fill(std::uint8_t value, std::uint32_t flags = 0);
  // Clones still held (frames handed out and not completed).
  std::size_t OutstandingClones();

  // The frame operations of the capture pins.
  StreamPointer* AcquireFrame();
  void CompleteFrame(std::uint32_t flags);
  void FlushFrames();

  NTSTATUS SetState(PinState to, PinState from);
  void NoteTunerChange(std::span<const std::uint8_t> note);
  std::uint64_t pictures();
  std::uint32_t frame_size() const { return frame_size_; }
  void set_frame_size(std::uint32_t size) { frame_size_ = size; }

 private:
  void FillFrameInfo(StreamHeader header, std::uint32_t flags);

  Pin& pin_;
  std::uint32_t frame_size_ = 0;
  Mutex sink_{LockClass::kSinkLock};  // the engine's sink lock: guards what follows
  bool attached_ = false;
  bool discontinuity_ = false;
  bool tuner_change_pending_ = false;
  std::uint64_t pictures_ = 0;
  std::shared_ptr<ReferenceClock> clock_;
};

// What the next callbacks do, and what they did; reset before each test.
struct Behaviour {
  std::optional<PinState> refuse_state;  // SetDeviceState to this state fails
  NTSTATUS pin_create = STATUS_SUCCESS;
  // Runs at the start of the tuner pin's process routine (a test may block there).
  std::function<void()> during_process;
  // "state <to> from <from> client <client state>", "create", "close", "process"
  std::vector<std::string> events;
  std::array<std::uint8_t, 16> last_note{};
};

Behaviour& behaviour();
void Reset();

extern const DeviceDescriptor kDeviceDescriptor;
extern const FilterDescriptor kStreamFilter;

}  // namespace tvb::ks::stream_dummy

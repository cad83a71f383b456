// The VBI pin: raw 8-bit samples of the vertical blanking lines of both fields, with frame
// information that tells the decoders which field they got and when the channel changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/ks/filter.h"
#include "platform/ks/pin_dispatch.h"
#include "streaming/capture_pin.h"

namespace tvb {

// KS_VBIINFOHEADER, 44 bytes.
struct VbiInfoHeader {
  std::uint32_t StartLine;
  std::uint32_t EndLine;
  std::uint32_t SamplingFrequency;
  std::uint32_t MinLineStartTime;
  std::uint32_t MaxLineStartTime;
  std::uint32_t ActualLineStartTime;
  std::uint32_t ActualLineEndTime;
  std::uint32_t VideoStandard;
  std::uint32_t SamplesPerLine;
  std::uint32_t StrideInBytes;
  std::uint32_t BufferSize;

  static VbiInfoHeader FromBytes(std::span<const std::uint8_t> bytes);
  void ToBytes(std::span<std::uint8_t> bytes) const;
};

// The headers of the NTSC and PAL VBI ranges: 27 MHz sampling of 1440 samples a line.
inline constexpr VbiInfoHeader kVbiInfoHeaderNtsc{10,   21,  27'000'000, 255,  900,  820,
                                                  5942, 0x1, 1440,       1440, 17280};
inline constexpr VbiInfoHeader kVbiInfoHeaderPal{6,    23,   27'000'000, 255,  900,  820,
                                                 5942, 0x10, 1440,       1440, 25920};

class VbiPin : public CapturePin {
 public:
  static constexpr std::uint32_t kFrames = 8;
  static constexpr std::uint32_t kInfoHeaderSize = 44;
  static constexpr std::uint32_t kStreamHeaderSize = 144;  // with KS_VBI_FRAME_INFO
  static constexpr std::size_t kTunerChangeSize = 16;      // KS_TVTUNER_CHANGE_INFO

  VbiPin(StreamControl* streams, ks::Pin& pin, std::span<const std::uint8_t> info_header);

  void FillFrameInfo(ks::StreamHeader header, std::uint32_t flags) override;
  PinKind GetPinKind() const override;
  void OnRun(ks::PinState from) override;
  std::uint32_t GetLineBytes() const override;
  std::uint32_t GetHeight() const override;

  // A tuner change (KS_TVTUNER_CHANGE_INFO bytes) for the next frame's information.
  void SetTunerChange(std::span<const std::uint8_t, kTunerChangeSize> info);
  bool tuner_change_pending() const;
  std::uint32_t line_count() const { return line_count_; }

  static NTSTATUS Create(ks::Pin& pin);
  static NTSTATUS SetDataFormat(ks::Pin& pin, std::span<const std::uint8_t> old,
                                ks::DataRange range);
  static NTSTATUS Intersect(ks::Filter& filter, std::uint32_t pin_id, ks::DataRange caller_range,
                            ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                            std::size_t* data_size);

 private:
  VbiInfoHeader info_header_;
  // The change arrives on the tuner input's thread while the engine's thread fills frames.
  mutable std::mutex tuner_change_lock_;
  // dwFlags (end of tune), dwCountryCode, dwAnalogVideoStandard, dwChannel.
  std::array<std::uint8_t, kTunerChangeSize> tuner_change_{2, 0, 0, 0, 1, 0, 0, 0,
                                                           1, 0, 0, 0, 4, 0, 0, 0};
  bool tuner_change_pending_ = true;
  std::uint32_t line_count_;
};

extern const ks::PinDispatch kVbiPinDispatch;

}  // namespace tvb

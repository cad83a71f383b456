// The video capture pin: UYVY or Y8 pictures of the size its KS_VIDEOINFOHEADER asks for,
// which the video decoder scales to; full size only on boards without the hardware encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ks/filter.h"
#include "platform/ks/pin_dispatch.h"
#include "streaming/capture_pin.h"

namespace tvb {

// The picture a KS_VIDEOINFOHEADER (88 bytes) describes.
struct VideoGeometry {
  std::int32_t height = 0;  // biHeight, negative for top-down pictures
  std::uint32_t width = 0;
  std::uint32_t stride = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;

  static VideoGeometry FromInfoHeader(std::span<const std::uint8_t> header);
};

class VideoCapturePin : public CapturePin {
 public:
  static constexpr std::uint32_t kFrames = 10;
  static constexpr std::uint32_t kInfoHeaderSize = 88;
  static constexpr std::uint32_t kStreamHeaderSize = 128;  // with KS_FRAME_INFO

  // `info_header` is the KS_VIDEOINFOHEADER of the connection format.
  VideoCapturePin(StreamControl* streams, ks::Pin& pin, std::span<const std::uint8_t> info_header);

  void FillFrameInfo(ks::StreamHeader header, std::uint32_t flags) override;
  void OnRun(ks::PinState from) override;
  std::uint32_t GetLineStride() const override;
  std::uint32_t GetLineBytes() const override;
  std::uint32_t GetHeight() const override;
  bool IsLumaOnly() const override;

  const VideoGeometry& geometry() const { return geometry_; }

  // Whether the picture size, compression and bit count of `info_header` lie within the caps
  // of the KS_DATARANGE_VIDEO `range` (full size only when `software_encoder`).
  static bool AcceptsSize(std::span<const std::uint8_t> info_header, ks::DataRange range,
                          bool software_encoder);
  // |((biBitCount × biWidth + 31) / 32) × 4 × biHeight|
  static std::uint32_t ImageSize(const VideoGeometry& geometry, std::int32_t bi_width);

  static NTSTATUS Create(ks::Pin& pin);
  static NTSTATUS SetDataFormat(ks::Pin& pin, std::span<const std::uint8_t> old,
                                ks::DataRange range);
  static NTSTATUS Intersect(ks::Filter& filter, std::uint32_t pin_id, ks::DataRange caller_range,
                            ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                            std::size_t* data_size);

 private:
  // A format change on the open pin: same timing, size and coding, new header.
  NTSTATUS ChangeFormat(std::span<const std::uint8_t> info_header);

  std::uint8_t info_header_[kInfoHeaderSize] = {};
  VideoGeometry geometry_;
};

extern const ks::PinDispatch kVideoCapturePinDispatch;

}  // namespace tvb

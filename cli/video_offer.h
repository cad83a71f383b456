// The pictures a video capture pin offers, as an application learns them: its data ranges give
// the coding, the sizes and the video standards, and data intersection with a range set to the
// wanted size tells whether the driver takes that size (boards without the hardware encoder
// take only the full size, which the ranges do not show).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"

namespace tvb::cli {

class VideoOffer {
 public:
  static constexpr std::uint32_t kFourccUyvy = 0x59565955;
  static constexpr std::uint32_t kFourccY8 = 0x20203859;

  // `pin` is pin type `pin_id` of `filter`, as GetPins listed it.
  VideoOffer(ks::FilterHandle& filter, std::uint32_t pin_id, const ks::PinInfo& pin);

  // The format the pin agrees for `fourcc` pictures of `width` x `height`, from the first of
  // its ranges of that coding that takes the size; else the refusal (STATUS_NO_MATCH when no
  // range has the coding).
  NTSTATUS Agree(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t>* format) const;
  // What the pin takes, ranges of the same sizes and standards together, e.g.
  // "uyvy 720x480 NTSC-M/M-J PAL-M, uyvy/y8 720x576 PAL-B/D/G/H/I/N/Nc SECAM-B/D/G/H/K/K1/L/L1";
  // sizes that the driver takes in steps read "80x60 to 720x480 in steps of 4x2".
  std::string Text() const;

  // "uyvy", "y8", or the FOURCC's characters.
  static std::string FormatName(std::uint32_t fourcc);
  // The KS_AnalogVideoStandard bits by family: "NTSC-M/M-J PAL-M".
  static std::string StandardNames(std::uint32_t standards);

 private:
  // Intersection with a copy of `range` set to a picture of `width` x `height`.
  NTSTATUS IntersectAt(const std::vector<std::uint8_t>& range, std::uint32_t width,
                       std::uint32_t height, std::vector<std::uint8_t>* format) const;
  // The sizes `range` offers, as Text writes them.
  std::string SizeText(const std::vector<std::uint8_t>& range) const;

  ks::FilterHandle& filter_;
  std::uint32_t pin_id_;
  // The pin's KS_DATARANGE_VIDEO ranges; shorter ones are left out.
  std::vector<std::vector<std::uint8_t>> ranges_;
};

}  // namespace tvb::cli

// The capture data ranges, written field by field into their byte layouts at compile time.
#include "streaming/capture_data_ranges.h"

#include <array>

#include "platform/ks/range_image.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_format_layout.h"

namespace tvb {

namespace {

using ks::RangeImage;

// What tells the video and VBI ranges apart; the layouts are the same otherwise.
struct PictureGeometry {
  // The analog video standard bits, written into the caps and, for VBI, into the info header as
  // well.
  std::uint32_t standards;
  std::uint32_t caps_width, caps_height;  // input and largest crop and output size
  std::uint32_t min_width, min_height;    // smallest crop and output size
  // In 100-nanosecond units, as kernel streaming frame intervals are: 333667 is one frame at about
  // 29.97 Hz, 400000 one at 25 Hz; minimum and maximum are the same.
  std::uint64_t frame_interval;
  std::uint32_t min_bytes_per_second, max_bytes_per_second;
};

// KS_DATARANGE_VIDEO and KS_DATARANGE_VIDEO_VBI: the head, the four flag fields and the 128-byte
// KS_VIDEO_STREAM_CONFIG_CAPS at 80; the info header follows at 208.
template <std::size_t N>
constexpr void PutFlagsAndCaps(RangeImage<N>& image, const ks::Guid& caps_guid,
                               std::uint32_t stream_description, const PictureGeometry& g,
                               std::uint32_t crop_granularity, std::uint32_t output_granularity_x,
                               std::uint32_t output_granularity_y, std::uint32_t shrink_taps) {
  // The flag fields start at 64, right after the head that PutHead writes.
  image.Put32(64, 1);  // bFixedSizeSamples
  image.Put32(68, 1);  // bTemporalCompression
  image.Put32(72, stream_description);
  image.Put32(76, 0);  // MemoryAllocationFlags
  constexpr std::size_t kCaps = 80;
  // The caps guid is the same specifier the head names, FORMAT_VideoInfo or the VBI specifier.
  image.PutGuid(kCaps + 0, caps_guid);
  image.Put32(kCaps + 16, g.standards);
  image.PutSize(kCaps + 20, g.caps_width, g.caps_height);  // InputSize
  image.PutSize(kCaps + 28, g.min_width, g.min_height);    // MinCroppingSize
  image.PutSize(kCaps + 36, g.caps_width, g.caps_height);  // MaxCroppingSize
  // One crop granularity serves X and Y; CropAlign at 52 and 56 and StretchTaps at 84 and 88 are
  // not written here.
  image.Put32(kCaps + 44, crop_granularity);
  image.Put32(kCaps + 48, crop_granularity);
  image.PutSize(kCaps + 60, g.min_width, g.min_height);    // MinOutputSize
  image.PutSize(kCaps + 68, g.caps_width, g.caps_height);  // MaxOutputSize
  image.Put32(kCaps + 76, output_granularity_x);
  image.Put32(kCaps + 80, output_granularity_y);
  image.Put32(kCaps + 92, shrink_taps);  // ShrinkTapsX
  image.Put32(kCaps + 96, shrink_taps);  // ShrinkTapsY
  // Four bytes of alignment padding at 100.
  image.Put64(kCaps + 104, g.frame_interval);  // MinFrameInterval
  image.Put64(kCaps + 112, g.frame_interval);  // MaxFrameInterval
  image.Put32(kCaps + 120, g.min_bytes_per_second);
  image.Put32(kCaps + 124, g.max_bytes_per_second);
}

// Written as the stream description flags at 72, telling a capture range from a VBI range.
constexpr std::uint32_t KS_VIDEOSTREAM_CAPTURE = 0x1;
constexpr std::uint32_t KS_VIDEOSTREAM_VBI = 0x10;
using capture_layout::kFourCcUyvy;
using capture_layout::kFourCcY8;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;

constexpr auto VideoRange(const ks::Guid& subtype, std::uint32_t fourcc, std::uint16_t bit_count,
                          const PictureGeometry& g) {
  RangeImage<kVideoDataRangeSize> image;
  // NTSC UYVY gives 720 * 480 * 16 / 8 = 691200 bytes; Y8 at 8 bits gives 345600; PAL UYVY gives
  // 829440.
  const std::uint32_t image_size = g.caps_width * g.caps_height * bit_count / 8;
  image.PutHead(image_size, KSDATAFORMAT_TYPE_VIDEO, subtype, capture_layout::FORMAT_VideoInfo);
  // Video crops in steps of 2, scales its output in steps of 4 across and 2 down, with 2 shrink
  // taps each way.
  PutFlagsAndCaps(image, capture_layout::FORMAT_VideoInfo, KS_VIDEOSTREAM_CAPTURE, g, 2, 4, 2, 2);
  // KS_VIDEOINFOHEADER: rectangles, bit rates 0, AvgTimePerFrame, then the bitmap header.
  constexpr std::size_t kHeader = 208;
  // AvgTimePerFrame sits at 40, after the two 16-byte rectangles and the two bit-rate fields,
  // which are not written; the bitmap header starts at 48.
  image.Put64(kHeader + 40, g.frame_interval);
  constexpr std::size_t kBitmap = kHeader + 48;
  // The 40-byte bitmap header runs from 256 to 296, the end of kVideoDataRangeSize; its fields
  // after biSizeImage are not written.
  image.Put32(kBitmap + 0, kBitmapInfoHeaderSize);
  image.Put32(kBitmap + 4, g.caps_width);
  image.Put32(kBitmap + 8, g.caps_height);
  image.Put16(kBitmap + 12, 1);  // biPlanes
  image.Put16(kBitmap + 14, bit_count);
  image.Put32(kBitmap + 16, fourcc);
  image.Put32(kBitmap + 20, image_size);
  return image;
}

// Each VBI line is 1440 one-byte samples, which is also the stride, at a 27 MHz sampling
// frequency.
constexpr std::uint32_t kVbiSamplesPerLine = 1440;
constexpr std::uint32_t kVbiSamplingFrequency = 27000000;

constexpr auto VbiRange(std::uint32_t start_line, std::uint32_t end_line, std::uint32_t standard,
                        std::uint64_t frame_interval) {
  RangeImage<kVbiDataRangeSize> image;
  // The line range is inclusive: NTSC 10 to 21 gives 12 lines and a 17280-byte buffer, PAL 6 to 23
  // gives 18 lines and 25920 bytes.
  const std::uint32_t lines = end_line - start_line + 1;
  const std::uint32_t buffer_size = kVbiSamplesPerLine * lines;
  image.PutHead(buffer_size, KSDATAFORMAT_TYPE_VBI, KSDATAFORMAT_SUBTYPE_RAW8,
                capture_layout::KSDATAFORMAT_SPECIFIER_VBI);
  // For VBI, input, crop and output size are all 1440 by the line count; both byte rates, and
  // below all granularities and taps, are 0.
  const PictureGeometry g{standard, kVbiSamplesPerLine, lines, kVbiSamplesPerLine,
                          lines,    frame_interval,     0,     0};
  PutFlagsAndCaps(image, capture_layout::KSDATAFORMAT_SPECIFIER_VBI, KS_VIDEOSTREAM_VBI, g, 0, 0, 0,
                  0);
  // KS_VBIINFOHEADER.
  constexpr std::size_t kHeader = 208;
  // KS_VBIINFOHEADER starts at 208, where the video layout puts its info header too; its last
  // field written, BufferSize at 40, ends at 252, kVbiDataRangeSize.
  image.Put32(kHeader + 0, start_line);
  image.Put32(kHeader + 4, end_line);
  image.Put32(kHeader + 8, kVbiSamplingFrequency);
  image.Put32(kHeader + 12, 255);   // MinLineStartTime
  image.Put32(kHeader + 16, 900);   // MaxLineStartTime
  image.Put32(kHeader + 20, 820);   // ActualLineStartTime
  image.Put32(kHeader + 24, 5942);  // ActualLineEndTime
  image.Put32(kHeader + 28, standard);
  image.Put32(kHeader + 32, kVbiSamplesPerLine);
  image.Put32(kHeader + 36, kVbiSamplesPerLine);  // StrideInBytes
  image.Put32(kHeader + 40, buffer_size);
  return image;
}

constexpr std::uint64_t kNtscFrameInterval = 333667;
constexpr std::uint64_t kPalFrameInterval = 400000;
// NTSC-M, NTSC-M-J and PAL-M (525 lines); every 625-line standard the decoder takes.
constexpr std::uint32_t kNtscStandards = 0x203;
constexpr std::uint32_t kPalStandards = 0x1FF5F0;

// Bytes per second from the smallest to the largest picture at the standard's frame rate.
constexpr PictureGeometry kNtsc16{
    kNtscStandards, 720, 480, 80, 60, kNtscFrameInterval, 80 * 60 * 2 * 30, 720 * 480 * 2 * 30};
constexpr PictureGeometry kNtsc8{kNtscStandards,     720,          480,           80, 60,
                                 kNtscFrameInterval, 80 * 60 * 30, 720 * 480 * 30};
// PAL UYVY spans 316800 to 720 * 576 * 2 * 25 = 20736000, the same maximum as NTSC.
constexpr PictureGeometry kPal16{
    kPalStandards, 720, 576, 88, 72, kPalFrameInterval, 88 * 72 * 2 * 25, 720 * 576 * 2 * 25};
constexpr PictureGeometry kPal8{kPalStandards,     720,          576,           88, 72,
                                kPalFrameInterval, 88 * 72 * 25, 720 * 576 * 25};

constexpr auto kNtscUyvy = VideoRange(KSDATAFORMAT_SUBTYPE_UYVY, kFourCcUyvy, 16, kNtsc16);
constexpr auto kNtscY8 = VideoRange(KSDATAFORMAT_SUBTYPE_Y8, kFourCcY8, 8, kNtsc8);
constexpr auto kPalUyvy = VideoRange(KSDATAFORMAT_SUBTYPE_UYVY, kFourCcUyvy, 16, kPal16);
constexpr auto kPalY8 = VideoRange(KSDATAFORMAT_SUBTYPE_Y8, kFourCcY8, 8, kPal8);
// NTSC-M lines 10 to 21; PAL-B lines 6 to 23.
constexpr auto kVbiNtsc = VbiRange(10, 21, 0x1, kNtscFrameInterval);
constexpr auto kVbiPal = VbiRange(6, 23, 0x10, kPalFrameInterval);

constexpr auto CaptionRange() {
  RangeImage<ks::kDataRangeHeaderSize> image;
  // The caption range is the header alone, with a sample size of 2: one line-21 byte pair.
  image.PutHead(2, KSDATAFORMAT_TYPE_AUXLine21Data, KSDATAFORMAT_SUBTYPE_Line21_BytePair,
                ks::KSDATAFORMAT_SPECIFIER_NONE);
  return image;
}
constexpr auto kCaption = CaptionRange();

// Stereo 16-bit PCM at 32 to 96 kHz; one sample of both channels is 4 bytes.
constexpr auto AudioRange() {
  RangeImage<kAudioDataRangeSize> image;
  image.PutHead(4, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
                capture_layout::KSDATAFORMAT_SPECIFIER_WAVEFORMATEX);
  // After the head come channels at 64, bit depth bounds at 68 and 72, and sample frequency bounds
  // at 76 and 80, ending at 84, kAudioDataRangeSize.
  image.Put32(64, 2);   // MaximumChannels
  image.Put32(68, 16);  // MinimumBitsPerSample
  image.Put32(72, 16);  // MaximumBitsPerSample
  image.Put32(76, 32000);
  image.Put32(80, 96000);
  return image;
}
constexpr auto kAudio = AudioRange();

// The input pins only carry the graph's connections: KS_ANALOGVIDEOINFO all 0.
constexpr auto AnalogVideoRange() {
  // Only the head is written, with sample size 0; the 48 bytes after it, up to 112, are the analog
  // video info.
  RangeImage<kAnalogVideoDataRangeSize> image;
  image.PutHead(0, KSDATAFORMAT_TYPE_ANALOGVIDEO, KSDATAFORMAT_SUBTYPE_NONE,
                KSDATAFORMAT_SPECIFIER_ANALOGVIDEO);
  return image;
}
constexpr auto kAnalogVideo = AnalogVideoRange();

constexpr auto AnalogAudioRange() {
  // The analog audio range is the head alone, with sample size 0.
  RangeImage<ks::kDataRangeHeaderSize> image;
  image.PutHead(0, KSDATAFORMAT_TYPE_ANALOGAUDIO, KSDATAFORMAT_SUBTYPE_NONE,
                ks::KSDATAFORMAT_SPECIFIER_NONE);
  return image;
}
constexpr auto kAnalogAudio = AnalogAudioRange();

}  // namespace

// constinit requires constant initialization, so each range holds its bytes before any dynamic
// initialization, in this or another translation unit, can read it.
constinit const ks::DataRange kVideoNtscUyvyRange{kNtscUyvy.bytes};
constinit const ks::DataRange kVideoNtscY8Range{kNtscY8.bytes};
constinit const ks::DataRange kVideoPalUyvyRange{kPalUyvy.bytes};
constinit const ks::DataRange kVideoPalY8Range{kPalY8.bytes};
constinit const ks::DataRange kVbiNtscRange{kVbiNtsc.bytes};
constinit const ks::DataRange kVbiPalRange{kVbiPal.bytes};
constinit const ks::DataRange kCaptionRange{kCaption.bytes};
constinit const ks::DataRange kAudioRange{kAudio.bytes};
constinit const ks::DataRange kAnalogVideoRange{kAnalogVideo.bytes};
constinit const ks::DataRange kAnalogAudioRange{kAnalogAudio.bytes};

}  // namespace tvb

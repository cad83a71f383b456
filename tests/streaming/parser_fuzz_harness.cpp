// One fuzz input for the parser: a few leading bytes choose the pins' geometry, their buffer
// sizes and the chunking; the rest is the byte stream. Shared by the libFuzzer target and the
// GoogleTest that runs a fixed corpus.
#include "tests/streaming/parser_fuzz_harness.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "streaming/bt656_parser.h"
#include "tests/streaming/fake_frame_pin.h"

namespace tvb {

namespace {

// Geometries of the video and VBI pins: NTSC and PAL pictures, small ones, a single-field one,
// a stride shorter than the line, and a zero line length.
constexpr std::array<FakeFramePin::Geometry, 8> kGeometries = {{
    {1440, 1440, 480, false},
    {1440, 1440, 576, false},
    {8, 8, 8, false},
    {8, 12, 6, true},
    {16, 8, 10, false},
    {720, 720, 240, true},
    {0, 0, 4, false},
    {4, 4, 1, false},
}};

// Buffer sizes against the size that the geometry needs.
std::uint32_t Extent(std::uint32_t needed, std::uint8_t choice) {
  switch (choice & 0x07) {
    case 0:
      return needed;
    case 1:
      return needed > 0 ? needed - 1 : 0;
    case 2:
      return needed + 3;
    case 3:
      return 0;
    case 4:
      return 5;
    default:
      return needed / 2 + (choice >> 3);
  }
}

// Chunk lengths 1 ... 3072 from a small generator seeded by the recipe.
class ChunkLengths {
 public:
  explicit ChunkLengths(std::uint8_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    const std::uint32_t r = state_ >> 16;
    switch (r & 3) {
      case 0:
        return 1 + (r >> 2) % 4;  // shorter than a timing code
      case 1:
        return 1 + (r >> 2) % 64;
      case 2:
        return 3072;
      default:
        return 1 + (r >> 2) % 3072;
    }
  }

 private:
  std::uint32_t state_;
};

// The pins of one guard size. They live as long as the process and serve every input, so that
// an input costs its parse, not the allocation of full frame buffers.
struct FuzzPins {
  explicit FuzzPins(std::uint32_t guard_bytes)
      : video(PinKind::kVideo, {}, guard_bytes),
        vbi(PinKind::kVbi, {}, guard_bytes),
        caption(PinKind::kClosedCaption, {}, guard_bytes),
        audio(PinKind::kAudio, {}, guard_bytes) {
    for (FakeFramePin* pin : all()) pin->set_keep_data(false);
  }
  std::array<FakeFramePin*, 4> all() { return {&video, &vbi, &caption, &audio}; }

  FakeFramePin video;
  FakeFramePin vbi;
  FakeFramePin caption;
  FakeFramePin audio;
};

FuzzPins& PinsWithGuard(std::uint32_t guard_bytes) {
  static std::map<std::uint32_t, std::unique_ptr<FuzzPins>> pins;
  std::unique_ptr<FuzzPins>& entry = pins[guard_bytes];
  if (!entry) entry = std::make_unique<FuzzPins>(guard_bytes);
  return *entry;
}

}  // namespace

bool RunParserFuzzInput(const std::uint8_t* data, std::size_t size, std::uint32_t guard_bytes) {
  if (size < kParserFuzzHeaderBytes) return true;
  const FakeFramePin::Geometry& video_geometry = kGeometries[data[0] & 0x07];
  const FakeFramePin::Geometry& vbi_geometry = kGeometries[(data[0] >> 3) & 0x07];
  const bool detected_525 = (data[3] & 0x01) != 0;
  const bool change_geometry = (data[3] & 0x02) != 0;

  Bt656Parser parser{[detected_525] { return detected_525; }};
  FuzzPins& pins = PinsWithGuard(guard_bytes);
  FakeFramePin& video = pins.video;
  FakeFramePin& vbi = pins.vbi;
  FakeFramePin& caption = pins.caption;
  FakeFramePin& audio = pins.audio;
  video.Reset(video_geometry);
  vbi.Reset(vbi_geometry);
  caption.Reset({});
  audio.Reset({});
  video.QueueFrames(4, Extent(video_geometry.line_stride * video_geometry.height, data[1]));
  vbi.QueueFrames(4, Extent(vbi_geometry.line_stride * (vbi_geometry.height / 2), data[1] >> 3));
  caption.QueueFrames(4, Extent(2, data[2] >> 5));
  audio.QueueFrames(4, Extent(64, data[3] >> 2));
  for (FakeFramePin* pin : pins.all()) parser.AttachPin(pin);

  ChunkLengths lengths(data[2]);
  const std::uint8_t* stream = data + kParserFuzzHeaderBytes;
  const std::size_t stream_size = size - kParserFuzzHeaderBytes;
  std::size_t at = 0;
  std::uint32_t chunks = 0;
  while (at < stream_size) {
    const std::size_t length = std::min<std::size_t>(lengths.Next(), stream_size - at);
    // Each chunk gets a copy of exactly its own size, so that reading beyond it shows as well.
    const std::vector<std::uint8_t> chunk(stream + at, stream + at + length);
    parser.Parse(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    at += length;
    if (change_geometry && ++chunks % 16 == 0) {
      // The format changes under a running stream: another geometry, same buffers.
      video.SetGeometry(kGeometries[(data[0] + chunks / 16) & 0x07]);
      parser.MarkGeometryStale(&video);
    }
  }
  for (FakeFramePin* pin : pins.all()) parser.DetachPin(pin);

  bool sound = true;
  for (const FakeFramePin* pin : pins.all()) {
    sound = sound && pin->GuardsIntact();
    for (const FakeFramePin::Completed& frame : pin->completed()) {
      sound = sound && frame.data_used <= frame.frame_extent;
    }
  }
  return sound;
}

}  // namespace tvb

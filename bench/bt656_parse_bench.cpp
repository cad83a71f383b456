// The parser's hot path: parse-and-copy of a recorded NTSC BT.656 stream, as the video engine
// hands it over in 3072-byte isochronous packets, against plain memcpy of the same bytes. The
// target is at least half of memcpy's throughput, i.e. a time ratio of at most 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ratio_report.h"
#include "streaming/bt656_parser.h"
#include "tests/streaming/bt656_stream_builder.h"

namespace tvb::bench {
namespace {

constexpr std::uint32_t kPacketBytes = 3072;
constexpr std::uint32_t kLineBytes = 1440;
constexpr std::uint32_t kActiveLinesPerField = 240;
constexpr std::uint32_t kVbiLinesPerField = 12;
// 1716 bytes per line at 27 MHz: end code, blanking, start code and 1440 bytes of picture.
constexpr std::uint32_t kBlankingBytes = 1716 - kLineBytes - 8;

// One frame of the stream: per field, VBI lines (start codes 0x20/0x60), then 240 active
// lines (0x80/0xC7), each line followed by its end code, a caption or audio packet on some
// lines and blanking.
std::vector<std::uint8_t> NtscFrameStream() {
  Bt656StreamBuilder stream;
  const std::vector<std::uint8_t> audio(16, 0x12);
  for (std::uint32_t field = 0; field < 2; ++field) {
    const std::uint8_t end = field == 0 ? 0xB6 : 0xF1;
    for (std::uint32_t n = 0; n < kVbiLinesPerField; ++n) {
      stream.Line(field == 0 ? 0x20 : 0x6B, n, kLineBytes).Code(end).Blanking(kBlankingBytes);
    }
    for (std::uint32_t n = 0; n < kActiveLinesPerField; ++n) {
      stream.Line(field == 0 ? 0x80 : 0xC7, 2 * n + field, kLineBytes).Code(field ? 0xDA : 0x9D);
      std::uint32_t blanking = kBlankingBytes;
      if (n == 0) {
        stream.Packet(0x91, 0x06, 0x01, {0x11, 0x22, 0x43, 0x44});
        blanking -= 11;
      } else if (n % 8 == 0) {
        stream.Packet(0xBF, 0x03, 0x04, audio);
        blanking -= 23;
      }
      stream.Blanking(blanking);
    }
  }
  return stream.bytes();
}

// A pin that hands out the same buffer again and again and counts the completions.
class LoopingPin : public FramePin {
 public:
  LoopingPin(PinKind kind, std::uint32_t height, std::uint32_t extent)
      : kind_(kind), height_(height), storage_(extent) {
    frame_.Data = storage_.data();
    frame_.FrameExtent = extent;
  }
  PinKind GetPinKind() const override { return kind_; }
  FrameBuffer* AcquireFrame() override { return &frame_; }
  void CompleteFrame(std::uint32_t) override { ++completed_; }
  std::uint32_t GetLineStride() const override { return kLineBytes; }
  std::uint32_t GetLineBytes() const override { return kLineBytes; }
  std::uint32_t GetHeight() const override { return height_; }
  bool IsSingleField() const override { return false; }
  std::uint64_t completed() const { return completed_; }

 private:
  PinKind kind_;
  std::uint32_t height_;
  std::vector<std::uint8_t> storage_;
  FrameBuffer frame_;
  std::uint64_t completed_ = 0;
};

// Four frames, so that the frame buffers and the stream do not all stay in the cache.
constexpr int kFrames = 4;

std::vector<std::uint8_t> Stream() {
  std::vector<std::uint8_t> stream;
  const std::vector<std::uint8_t> frame = NtscFrameStream();
  for (int i = 0; i < kFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  return stream;
}

void BM_MemcpyNtscStream(benchmark::State& state) {
  const std::vector<std::uint8_t> stream = Stream();
  std::vector<std::uint8_t> destination(stream.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), stream.data(), stream.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_MemcpyNtscStream);

// The same bytes as the engine sees them: each 3072-byte packet copied on its own into a
// frame-sized buffer, as a driver that only moved the payload would.
void BM_MemcpyNtscPackets(benchmark::State& state) {
  const std::vector<std::uint8_t> stream = Stream();
  std::vector<std::uint8_t> destination(2 * kActiveLinesPerField * kLineBytes);
  for (auto _ : state) {
    std::size_t to = 0;
    for (std::size_t at = 0; at < stream.size(); at += kPacketBytes) {
      const std::size_t length = std::min<std::size_t>(kPacketBytes, stream.size() - at);
      if (to + length > destination.size()) to = 0;
      std::memcpy(destination.data() + to, stream.data() + at, length);
      to += length;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_MemcpyNtscPackets);

// `packets_per_batch` 0: every packet on its own; otherwise the engine's batch around the
// packets of one transfer.
void ParseNtscStream(benchmark::State& state, std::size_t packets_per_batch) {
  const std::vector<std::uint8_t> stream = Stream();
  Bt656Parser parser;
  LoopingPin video(PinKind::kVideo, 2 * kActiveLinesPerField,
                   2 * kActiveLinesPerField * kLineBytes);
  LoopingPin vbi(PinKind::kVbi, 2 * kVbiLinesPerField, kVbiLinesPerField * kLineBytes);
  LoopingPin caption(PinKind::kClosedCaption, 0, 2);
  LoopingPin audio(PinKind::kAudio, 0, 4096);
  for (FramePin* pin : {static_cast<FramePin*>(&video), static_cast<FramePin*>(&vbi),
                        static_cast<FramePin*>(&caption), static_cast<FramePin*>(&audio)}) {
    parser.AttachPin(pin);
  }
  for (auto _ : state) {
    std::size_t packet = 0;
    for (std::size_t at = 0; at < stream.size(); at += kPacketBytes, ++packet) {
      const bool batched = packets_per_batch != 0;
      if (batched && packet % packets_per_batch == 0) parser.OpenBatch();
      const auto length =
          static_cast<std::uint32_t>(std::min<std::size_t>(kPacketBytes, stream.size() - at));
      parser.Parse(stream.data() + at, length);
      if (batched && packet % packets_per_batch == packets_per_batch - 1) parser.CloseBatch();
    }
    parser.CloseBatch();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  state.counters["frames"] = static_cast<double>(video.completed());
}
void BM_ParseNtscStream(benchmark::State& state) {
  ParseNtscStream(state, 0);
}
BENCHMARK(BM_ParseNtscStream);

// A high-speed isochronous transfer carries 80 packets.
void BM_ParseNtscStreamBatched(benchmark::State& state) {
  ParseNtscStream(state, 80);
}
BENCHMARK(BM_ParseNtscStreamBatched);

}  // namespace
}  // namespace tvb::bench

int main(int argc, char** argv) {
  return tvb::bench::RunWithRatios(argc, argv,
                                   {{"BM_ParseNtscStream", "BM_MemcpyNtscStream"},
                                    {"BM_ParseNtscStream", "BM_MemcpyNtscPackets"},
                                    {"BM_ParseNtscStreamBatched", "BM_MemcpyNtscStream"},
                                    {"BM_ParseNtscStreamBatched", "BM_MemcpyNtscPackets"}});
}

// The stream engine's own sinks: raw audio into the audio pin's buffers, transport streams
// into the OffsetOut space of a transport-stream pin, both filling buffers back to back.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "streaming/raw_audio_sink.h"
#include "streaming/transport_stream_sink.h"
#include "tests/streaming/recording_frame_pin.h"

namespace tvb::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `count` bytes of a running counter from `first`.
Bytes Counter(std::size_t count, std::uint8_t first = 0) {
  // std::iota increments a uint8_t, so the values wrap modulo 256: Counter(3, 254) gives 254, 255,
  // 0. The tests rely on this to continue a stream across chunks, as in Counter(252, 500 % 256).
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// One row per sink. transport_stream picks which member the fixture points sink_ at, pin_kind is
// the pin type the test builds, and flags is the value every completed frame must carry.
struct SinkCase {
  const char* name;
  bool transport_stream;
  PinKind pin_kind;
  std::uint32_t flags;
};

class FillSinkTest : public ::testing::TestWithParam<SinkCase> {
 protected:
  // GetParam is usable in the constructor. Both sinks are members, so sink_ stays valid for the
  // whole test whichever one it points at.
  FillSinkTest() {
    if (GetParam().transport_stream) {
      sink_ = &transport_stream_;
    } else {
      sink_ = &raw_audio_;
    }
  }

  RawAudioSink raw_audio_;
  TransportStreamSink transport_stream_;
  BufferFillSink* sink_;
};

// Buffers of 100 bytes. 250 bytes fill two buffers and leave 50 in a third, so three buffers are
// acquired. The next 60 bytes finish the third buffer (50) and put 10 in a fourth. pin.Bytes()
// then equals the first 300 counter bytes, because the open fourth buffer is not part of it.
TEST_P(FillSinkTest, ChunkLargerThanTwoBuffersCompletesBothAndKeepsTheRest) {
  RecordingFramePin pin(GetParam().pin_kind, 100);
  sink_->AttachPin(&pin);
  const Bytes stream = Counter(310);
  sink_->Deliver(std::span(stream).first(250));
  std::vector<RecordingFramePin::Completed> frames = pin.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(pin.Acquired(), 3u);
  for (const RecordingFramePin::Completed& frame : frames) {
    EXPECT_EQ(frame.data_used, 100u);
    EXPECT_EQ(frame.flags, GetParam().flags);
  }
  // The third buffer holds 50 bytes; the next chunk fills it and starts a fourth.
  sink_->Deliver(std::span(stream).subspan(250, 60));
  frames = pin.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(pin.Acquired(), 4u);
  EXPECT_EQ(pin.Bytes(), Counter(300));
}

// Buffers of 376 bytes. 300 bytes complete nothing. 200 more make 500, which completes 376 and
// leaves 124. Then 252 bytes starting at counter value 244 bring the second buffer to exactly 376,
// holding counter values from 376 onwards (byte value 120).
TEST_P(FillSinkTest, ChunkStraddlingTwoBuffersStartsTheSecondWithTheRemainder) {
  RecordingFramePin pin(GetParam().pin_kind, 376);
  sink_->AttachPin(&pin);
  const Bytes stream = Counter(500);
  sink_->Deliver(std::span(stream).first(300));
  EXPECT_TRUE(pin.Frames().empty());
  sink_->Deliver(std::span(stream).subspan(300, 200));
  const std::vector<RecordingFramePin::Completed> frames = pin.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data_used, 376u);
  EXPECT_EQ(frames[0].bytes, Counter(376));
  // The remaining 124 bytes sit at the start of the second buffer.
  sink_->Deliver(Counter(252, 500 % 256));
  ASSERT_EQ(pin.Frames().size(), 2u);
  EXPECT_EQ(pin.Frames()[1].bytes, Counter(376, 376 % 256));
}

// An exact fit completes the buffer without acquiring another one, so the next buffer is only
// taken when more bytes arrive.
TEST_P(FillSinkTest, ExactFitCompletesTheBuffer) {
  RecordingFramePin pin(GetParam().pin_kind, 188);
  sink_->AttachPin(&pin);
  sink_->Deliver(Counter(188));
  EXPECT_EQ(pin.Frames().size(), 1u);
  EXPECT_EQ(pin.Acquired(), 1u);
}

// Bytes with nothing to write into are lost rather than held back. The 50 bytes before AttachPin
// vanish. Of the 150, only the first 100 land in the pin's one buffer, and the final 10 find no
// buffer at all.
TEST_P(FillSinkTest, WithoutPinOrBufferTheBytesAreDropped) {
  sink_->Deliver(Counter(50));  // no pin
  RecordingFramePin pin(GetParam().pin_kind, 100, 1);
  sink_->AttachPin(&pin);
  sink_->Deliver(Counter(150));  // one buffer only: 50 bytes dropped
  sink_->Deliver(Counter(10));   // none left
  EXPECT_EQ(pin.Frames().size(), 1u);
  EXPECT_EQ(pin.Bytes(), Counter(100));
}

// Detaching drops the 60 partial bytes and never completes them on the first pin. Bytes delivered
// while detached are lost, and the second pin's frame starts cleanly at its own chunk.
TEST_P(FillSinkTest, AttachAndDetachForgetThePartialBuffer) {
  RecordingFramePin first(GetParam().pin_kind, 100);
  sink_->AttachPin(&first);
  sink_->Deliver(Counter(60));
  sink_->DetachPin();
  sink_->Deliver(Counter(60));
  RecordingFramePin second(GetParam().pin_kind, 100);
  sink_->AttachPin(&second);
  sink_->Deliver(Counter(100, 7));
  EXPECT_TRUE(first.Frames().empty());
  ASSERT_EQ(second.Frames().size(), 1u);
  EXPECT_EQ(second.Bytes(), Counter(100, 7));
}

// After Reset the sink forgets its 60-byte partial buffer and acquires a new one. That makes two
// acquisitions, and only the 100 bytes sent after the reset are completed.
TEST_P(FillSinkTest, ResetStartsTheNextChunkInAFreshBuffer) {
  RecordingFramePin pin(GetParam().pin_kind, 100);
  sink_->AttachPin(&pin);
  sink_->Deliver(Counter(60));
  sink_->Reset();
  pin.FlushFrames();  // the pin's stop drops the buffer the sink forgot
  sink_->Deliver(Counter(100, 3));
  EXPECT_EQ(pin.Acquired(), 2u);
  EXPECT_EQ(pin.Bytes(), Counter(100, 3));
}

// Chunks of 40 bytes over 256 make six full chunks and a last one of 16. Through 64-byte buffers
// they give four frames, identical to the stream. The Batch object is scoped, so it ends before
// the check.
TEST_P(FillSinkTest, BatchDeliversLikeSingleChunks) {
  RecordingFramePin pin(GetParam().pin_kind, 64);
  sink_->AttachPin(&pin);
  const Bytes stream = Counter(256);
  {
    BufferFillSink::Batch batch(*sink_);
    for (std::size_t offset = 0; offset < stream.size(); offset += 40) {
      batch.Deliver(std::span(stream).subspan(offset, std::min<std::size_t>(40, 256 - offset)));
    }
  }
  EXPECT_EQ(pin.Bytes(), stream);
}

// The row's name becomes the test-name suffix. The raw-audio sink completes frames with flags 2
// and the transport-stream sink with flags 3.
INSTANTIATE_TEST_SUITE_P(Sinks, FillSinkTest,
                         ::testing::Values(SinkCase{"RawAudio", false, PinKind::kAudio, 2},
                                           SinkCase{"TransportStream", true, PinKind::kTs1, 3}),
                         [](const ::testing::TestParamInfo<SinkCase>& param) {
                           return param.param.name;
                         });

// A pin whose buffers have separate header data and OffsetOut space.
class SplitWindowPin : public RecordingFramePin {
 public:
  // The buffer size passed to the base is 0. Every AcquireFrame hands back the same frame_,
  // pointing Data at a 64-byte header and OffsetOutData at a separate 188-byte space.
  SplitWindowPin() : RecordingFramePin(PinKind::kTs2, 0) {}
  FrameBuffer* AcquireFrame() override {
    frame_.Data = header_.data();
    frame_.FrameExtent = static_cast<std::uint32_t>(header_.size());
    frame_.OffsetOutData = space_.data();
    frame_.OffsetOutCount = static_cast<std::uint32_t>(space_.size());
    return &frame_;
  }
  // Only the last completion's flags are kept; nothing is recorded as a frame.
  void CompleteFrame(std::uint32_t flags) override { flags_ = flags; }

  std::vector<std::uint8_t> header_ = std::vector<std::uint8_t>(64);
  std::vector<std::uint8_t> space_ = std::vector<std::uint8_t>(188);
  FrameBuffer frame_;
  std::uint32_t flags_ = 0;
};

// The transport-stream sink writes through OffsetOut, never the header's data.
TEST(TransportStreamSinkTest, FillsTheOffsetOutSpace) {
  // One 188-byte chunk must land entirely in the OffsetOut space. The header must stay all zero,
  // DataUsed must read 188, and completion must carry the transport-stream flags 3.
  SplitWindowPin pin;
  TransportStreamSink sink;
  sink.AttachPin(&pin);
  sink.Deliver(Counter(188));
  EXPECT_EQ(pin.space_, Counter(188));
  EXPECT_EQ(pin.header_, Bytes(64));
  EXPECT_EQ(pin.frame_.DataUsed, 188u);
  EXPECT_EQ(pin.flags_, 3u);
}

}  // namespace
}  // namespace tvb::testing

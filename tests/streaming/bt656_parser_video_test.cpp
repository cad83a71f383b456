// The parser's video and VBI paths: timing codes at any chunk boundary, weaving, the field
// rules that complete a frame, single-field formats and frames smaller than the geometry.
#include <gtest/gtest.h>

#include "streaming/bt656_parser.h"
#include "tests/streaming/bt656_stream_builder.h"
#include "tests/streaming/fake_frame_pin.h"
#include "tests/streaming/parser_test_support.h"

namespace tvb {
namespace {

// A small picture keeps the byte-by-byte cases fast: 4 lines of 8 bytes per field.
constexpr std::uint32_t kLine = 8;
constexpr std::uint32_t kLinesPerField = 4;
constexpr std::uint32_t kExtent = kLine * 2 * kLinesPerField;
const FakeFramePin::Geometry kSmall{kLine, kLine, 2 * kLinesPerField, false};

std::vector<std::uint8_t> SmallFrameStream() {
  Bt656StreamBuilder stream;
  stream.Blanking(6).ActiveField(0, kLinesPerField, kLine).ActiveField(1, kLinesPerField, kLine);
  return stream.bytes();
}

class VideoParserTest : public ::testing::Test {
 protected:
  void Attach(const FakeFramePin::Geometry& geometry, std::uint32_t frames, std::uint32_t extent) {
    pin_.SetGeometry(geometry);
    pin_.QueueFrames(frames, extent);
    parser_.AttachPin(&pin_);
  }
  void ExpectOneWovenSmallFrame() {
    ASSERT_EQ(pin_.completed().size(), 1u);
    const FakeFramePin::Completed& frame = pin_.completed()[0];
    EXPECT_EQ(frame.flags, 1u);
    EXPECT_EQ(frame.data_used, kExtent);
    EXPECT_EQ(frame.data, ExpectedLines(kExtent, kLine, kLine, 0, 2 * kLinesPerField, 0));
    EXPECT_TRUE(pin_.GuardsIntact());
  }

  bool detected_525_ = false;
  Bt656Parser parser_{[this] { return detected_525_; }};
  FakeFramePin pin_{PinKind::kVideo, kSmall};
};

// Every cut of the stream into two chunks, in particular inside each timing code (1/3, 2/2,
// 3/1) and just after one, gives the same frame.
TEST_F(VideoParserTest, EveryTwoChunkSplitGivesTheSameFrame) {
  const std::vector<std::uint8_t> stream = SmallFrameStream();
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kVideo, kSmall);
    pin.QueueFrames(1, kExtent);
    parser.AttachPin(&pin);
    ParseSplitAt(parser, stream, {cut});
    ASSERT_EQ(pin.completed().size(), 1u) << "cut at " << cut;
    EXPECT_EQ(pin.completed()[0].data,
              ExpectedLines(kExtent, kLine, kLine, 0, 2 * kLinesPerField, 0))
        << "cut at " << cut;
  }
}

// A batch keeps the writers' locks over the chunks of one transfer; the result is the same,
// and after the close the pins can be detached again.
TEST_F(VideoParserTest, BatchedChunksGiveTheSameFrame) {
  Attach(kSmall, 1, kExtent);
  const std::vector<std::uint8_t> stream = SmallFrameStream();
  for (std::size_t at = 0; at < stream.size(); at += 80) {
    parser_.OpenBatch();
    ParseInChunks(parser_,
                  std::vector<std::uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                            stream.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(stream.size(), at + 80))),
                  7);
    parser_.CloseBatch();
  }
  parser_.DetachPin(&pin_);
  ExpectOneWovenSmallFrame();
}

// Chunks of one to nine bytes: codes straddle up to four chunks and the previous tail is
// built from several short chunks.
TEST_F(VideoParserTest, ShortChunksGiveTheSameFrame) {
  const std::vector<std::uint8_t> stream = SmallFrameStream();
  for (std::size_t chunk = 1; chunk <= 9; ++chunk) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kVideo, kSmall);
    pin.QueueFrames(1, kExtent);
    parser.AttachPin(&pin);
    ParseInChunks(parser, stream, chunk);
    ASSERT_EQ(pin.completed().size(), 1u) << "chunks of " << chunk;
    EXPECT_EQ(pin.completed()[0].data,
              ExpectedLines(kExtent, kLine, kLine, 0, 2 * kLinesPerField, 0))
        << "chunks of " << chunk;
  }
}

// A code whose four bytes end one chunk starts the region of the next, and is taken once.
TEST_F(VideoParserTest, CodeEndingAChunkIsTakenOnce) {
  Attach(kSmall, 1, kExtent);
  Bt656StreamBuilder start;
  start.Blanking(6).Code(0x80);
  Bt656StreamBuilder rest;
  for (std::uint32_t b = 0; b < kLine; ++b) rest.Bytes({Bt656StreamBuilder::PictureByte(0, b)});
  rest.Code(0x9D).Blanking(8).ActiveField(0, kLinesPerField - 1, kLine, 1);
  rest.ActiveField(1, kLinesPerField, kLine);
  parser_.Parse(start.bytes().data(), static_cast<std::uint32_t>(start.bytes().size()));
  ParseInChunks(parser_, rest.bytes(), rest.bytes().size());
  ExpectOneWovenSmallFrame();
}

// NTSC geometry: 720 x 480 UYVY, stride 1440, the lines arriving in 3072-byte packets and in
// 500-byte pieces, so that a line spans up to three chunks.
TEST_F(VideoParserTest, NtscFieldsAreWovenAndCompleteWithTheSecondField) {
  constexpr std::uint32_t kNtscLine = 1440;
  constexpr std::uint32_t kNtscExtent = kNtscLine * 480;
  Bt656StreamBuilder stream;
  stream.ActiveField(0, 240, kNtscLine).ActiveField(1, 240, kNtscLine);
  for (std::size_t chunk : {std::size_t{500}, std::size_t{3072}}) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kVideo, FakeFramePin::Geometry{});
    pin.QueueFrames(2, kNtscExtent);
    parser.AttachPin(&pin);
    ParseInChunks(parser, stream.bytes(), chunk);
    ASSERT_EQ(pin.completed().size(), 1u) << chunk;
    EXPECT_EQ(pin.completed()[0].flags, 1u);
    EXPECT_EQ(pin.completed()[0].data_used, kNtscExtent);
    EXPECT_EQ(pin.completed()[0].data, ExpectedLines(kNtscExtent, kNtscLine, kNtscLine, 0, 480, 0));
    EXPECT_TRUE(pin.GuardsIntact());
  }
}

// Y8: the bridge still sends UYVY lines (2 x width bytes); each frame line keeps their luma
// samples, the odd bytes, at the Y8 stride of one byte per pixel. Odd chunk sizes start pieces
// on either byte of a sample pair.
struct LumaSplitCase {
  const char* name;
  std::uint32_t line_bytes;  // as sent
  std::uint32_t lines_per_field;
  std::size_t chunk;
};

class LumaParserTest : public ::testing::TestWithParam<LumaSplitCase> {};

TEST_P(LumaParserTest, FrameHoldsTheLumaOfEveryLine) {
  const LumaSplitCase& c = GetParam();
  const std::uint32_t stride = c.line_bytes / 2;
  const std::uint32_t extent = stride * 2 * c.lines_per_field;
  Bt656StreamBuilder stream;
  stream.Blanking(6).ActiveField(0, c.lines_per_field, c.line_bytes);
  stream.ActiveField(1, c.lines_per_field, c.line_bytes);
  Bt656Parser parser;
  FakeFramePin pin(PinKind::kVideo, {stride, c.line_bytes, 2 * c.lines_per_field, false, true});
  pin.QueueFrames(1, extent);
  parser.AttachPin(&pin);
  ParseInChunks(parser, stream.bytes(), c.chunk);
  ASSERT_EQ(pin.completed().size(), 1u);
  EXPECT_EQ(pin.completed()[0].flags, 1u);
  EXPECT_EQ(pin.completed()[0].data_used, extent);
  EXPECT_EQ(pin.completed()[0].data,
            ExpectedLines(extent, stride, stride, 0, 2 * c.lines_per_field, 0, true));
  EXPECT_TRUE(pin.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Chunks, LumaParserTest,
                         ::testing::Values(LumaSplitCase{"SmallWhole", kLine, kLinesPerField, 4096},
                                           LumaSplitCase{"SmallBytes", kLine, kLinesPerField, 1},
                                           LumaSplitCase{"SmallPairs", kLine, kLinesPerField, 2},
                                           LumaSplitCase{"SmallThrees", kLine, kLinesPerField, 3},
                                           LumaSplitCase{"SmallFives", kLine, kLinesPerField, 5},
                                           LumaSplitCase{"SmallSevens", kLine, kLinesPerField, 7},
                                           LumaSplitCase{"NtscPackets", 1440, 240, 3072},
                                           LumaSplitCase{"NtscOddPieces", 1440, 240, 499},
                                           LumaSplitCase{"NtscLinePlusOne", 1440, 240, 1441}),
                         [](const auto& test) { return std::string(test.param.name); });

// Every cut of the stream into two chunks, so that a line's second piece starts at every
// offset of the line, odd and even.
TEST(LumaParserSplitTest, EveryTwoChunkSplitGivesTheLumaPlane) {
  constexpr std::uint32_t kLumaExtent = kLine / 2 * 2 * kLinesPerField;
  const std::vector<std::uint8_t> stream = SmallFrameStream();
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kVideo, {kLine / 2, kLine, 2 * kLinesPerField, false, true});
    pin.QueueFrames(1, kLumaExtent);
    parser.AttachPin(&pin);
    ParseSplitAt(parser, stream, {cut});
    ASSERT_EQ(pin.completed().size(), 1u) << "cut at " << cut;
    EXPECT_EQ(pin.completed()[0].data,
              ExpectedLines(kLumaExtent, kLine / 2, kLine / 2, 0, 2 * kLinesPerField, 0, true))
        << "cut at " << cut;
    EXPECT_TRUE(pin.GuardsIntact()) << "cut at " << cut;
  }
}

// A Y8 buffer smaller than the geometry: whole luma lines that fit are stored, nothing beyond.
TEST(LumaParserSplitTest, SmallFrameIsNeverOverrun) {
  constexpr std::uint32_t kLumaLine = kLine / 2;
  for (std::uint32_t extent :
       {kLumaLine - 1, 3 * kLumaLine + 1, 2 * kLinesPerField * kLumaLine - 1}) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kVideo, {kLumaLine, kLine, 2 * kLinesPerField, false, true});
    pin.QueueFrames(1, extent);
    parser.AttachPin(&pin);
    ParseInChunks(parser, SmallFrameStream(), 3);
    ASSERT_EQ(pin.completed().size(), 1u) << extent;
    EXPECT_EQ(pin.completed()[0].data,
              ExpectedLines(extent, kLumaLine, kLumaLine, 0, extent / kLumaLine, 0, true))
        << extent;
    EXPECT_TRUE(pin.GuardsIntact()) << extent;
  }
}

TEST_F(VideoParserTest, ActiveStartFollowedByEndCodeIsAnEmptyLine) {
  for (std::uint8_t end :
       {std::uint8_t{0x90}, std::uint8_t{0xB0}, std::uint8_t{0xD0}, std::uint8_t{0xF0}}) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kVideo, kSmall);
    pin.QueueFrames(1, kExtent);
    parser.AttachPin(&pin);
    Bt656StreamBuilder stream;
    stream.Code(0x80).Code(end).Blanking(8).ActiveField(0, kLinesPerField, kLine);
    stream.Code(0xC7).Code(end).Blanking(8).ActiveField(1, kLinesPerField, kLine);
    ParseInChunks(parser, stream.bytes(), stream.bytes().size());
    ASSERT_EQ(pin.completed().size(), 1u) << int{end};
    EXPECT_EQ(pin.completed()[0].data,
              ExpectedLines(kExtent, kLine, kLine, 0, 2 * kLinesPerField, 0));
  }
}

// Only the exact end codes make a line empty: FF 00 00 9D after a start code is line data.
TEST(VideoParserLineTest, EndCodeWithProtectionBitsAfterStartIsLineData) {
  Bt656Parser parser;
  FakeFramePin pin(PinKind::kVideo, {kLine, kLine, 1, true});
  pin.QueueFrames(1, kLine);
  parser.AttachPin(&pin);
  Bt656StreamBuilder stream;
  stream.Code(0x80).Code(0x9D).Bytes({1, 2, 3, 4}).Code(0x9D).Blanking(8);
  ParseInChunks(parser, stream.bytes(), stream.bytes().size());
  ASSERT_EQ(pin.completed().size(), 1u);
  EXPECT_EQ(pin.completed()[0].data,
            (std::vector<std::uint8_t>{0xFF, 0x00, 0x00, 0x9D, 1, 2, 3, 4}));
}

struct LineCountCase {
  bool detected_525;
  std::uint32_t field0_lines;
  std::uint32_t field1_lines;
  bool completes;
};

// 625-line formats (288 lines per field) with a 525-line signal: 240 lines of the second field
// complete the frame while the decoder reports 525-line input, whatever the first field had.
TEST_F(VideoParserTest, SixHundredTwentyFiveLineFormatWithFiveHundredTwentyFiveLineInput) {
  constexpr LineCountCase kCases[] = {
      {true, 240, 240, true},   {true, 100, 240, true},  {true, 240, 239, false},
      {false, 240, 240, false}, {false, 288, 288, true},
  };
  constexpr std::uint32_t kFrameExtent = kLine * 576;
  for (const LineCountCase& c : kCases) {
    detected_525_ = c.detected_525;
    Bt656Parser parser{[this] { return detected_525_; }};
    FakeFramePin pin(PinKind::kVideo, {kLine, kLine, 576, false});
    pin.QueueFrames(1, kFrameExtent);
    parser.AttachPin(&pin);
    EXPECT_EQ(parser.Detected525LineInput(), c.detected_525);
    Bt656StreamBuilder stream;
    stream.ActiveField(0, c.field0_lines, kLine).ActiveField(1, c.field1_lines, kLine);
    stream.Code(0x80);  // the next field begins
    ParseInChunks(parser, stream.bytes(), 3072);
    ASSERT_EQ(pin.completed().size(), c.completes ? 1u : 0u)
        << c.detected_525 << " " << c.field0_lines << " " << c.field1_lines;
    if (c.completes) {
      EXPECT_EQ(pin.completed()[0].data_used, kFrameExtent);
    }
  }
}

TEST_F(VideoParserTest, SingleFieldModeTakesTheFirstFieldAlone) {
  constexpr std::uint32_t kFieldExtent = kLine * kLinesPerField;
  Attach({kLine, kLine, kLinesPerField, true}, 3, kFieldExtent);
  Bt656StreamBuilder stream;
  stream.ActiveField(0, kLinesPerField, kLine).ActiveField(1, kLinesPerField, kLine);
  stream.ActiveField(0, kLinesPerField, kLine).ActiveField(1, kLinesPerField, kLine);
  ParseInChunks(parser_, stream.bytes(), 5);
  ASSERT_EQ(pin_.completed().size(), 2u);
  std::vector<std::uint8_t> field0(kFieldExtent);
  for (std::uint32_t n = 0; n < kLinesPerField; ++n) {
    for (std::uint32_t b = 0; b < kLine; ++b) {
      field0[n * kLine + b] = Bt656StreamBuilder::PictureByte(2 * n, b);
    }
  }
  for (const FakeFramePin::Completed& frame : pin_.completed()) {
    EXPECT_EQ(frame.flags, 0u);
    EXPECT_EQ(frame.data_used, kFieldExtent);
    EXPECT_EQ(frame.data, field0);
  }
  EXPECT_TRUE(pin_.GuardsIntact());
}

// A capture that starts inside a second field: that field is overwritten, and the frame
// completes only after a whole first field and the second field that follows it.
TEST_F(VideoParserTest, CaptureStartingInSecondFieldWaitsForAWholeFrame) {
  Attach(kSmall, 2, kExtent);
  Bt656StreamBuilder stream;
  stream.ActiveField(1, kLinesPerField, kLine, 50);
  ParseInChunks(parser_, stream.bytes(), 7);
  EXPECT_TRUE(pin_.completed().empty());
  ParseInChunks(parser_, SmallFrameStream(), 7);
  ExpectOneWovenSmallFrame();
}

// A first field cut short does not count as complete: the frame waits for the next pair.
TEST_F(VideoParserTest, ShortFirstFieldDoesNotComplete) {
  Attach(kSmall, 1, kExtent);
  Bt656StreamBuilder stream;
  stream.ActiveField(0, kLinesPerField - 1, kLine, 20).ActiveField(1, kLinesPerField, kLine, 20);
  ParseInChunks(parser_, stream.bytes(), 64);
  EXPECT_TRUE(pin_.completed().empty());
  ParseInChunks(parser_, SmallFrameStream(), 64);
  ExpectOneWovenSmallFrame();
}

// Without a buffer the lines are dropped; the next field pair fills the next buffer.
TEST_F(VideoParserTest, NoBufferDropsLines) {
  Attach(kSmall, 0, kExtent);
  ParseInChunks(parser_, SmallFrameStream(), 13);
  EXPECT_TRUE(pin_.completed().empty());
  pin_.QueueFrames(1, kExtent);
  ParseInChunks(parser_, SmallFrameStream(), 13);
  ExpectOneWovenSmallFrame();
}

// A buffer smaller than the geometry: lines that would end beyond FrameExtent are dropped, and
// nothing is written past it.
TEST_F(VideoParserTest, FrameSmallerThanGeometryIsNeverOverrun) {
  for (std::uint32_t extent : {0u, 1u, kLine - 1, 3 * kLine + 5, kExtent - 1}) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kVideo, kSmall);
    pin.QueueFrames(1, extent);
    parser.AttachPin(&pin);
    ParseInChunks(parser, SmallFrameStream(), 11);
    ASSERT_EQ(pin.completed().size(), 1u) << extent;
    EXPECT_EQ(pin.completed()[0].data_used, extent);
    const std::uint32_t whole_lines = extent / kLine;
    EXPECT_EQ(pin.completed()[0].data, ExpectedLines(extent, kLine, kLine, 0, whole_lines, 0));
    EXPECT_TRUE(pin.GuardsIntact()) << extent;
  }
}

// A format change takes effect at the next field that takes a new buffer.
TEST_F(VideoParserTest, StaleGeometryIsReadAgainWithTheNextBuffer) {
  Attach(kSmall, 2, kExtent);
  ParseInChunks(parser_, SmallFrameStream(), 100);
  ASSERT_EQ(pin_.completed().size(), 1u);
  const FakeFramePin::Geometry wide{2 * kLine, 2 * kLine, 4, false};
  pin_.SetGeometry(wide);
  parser_.MarkGeometryStale(&pin_);
  Bt656StreamBuilder stream;
  stream.ActiveField(0, 2, 2 * kLine).ActiveField(1, 2, 2 * kLine);
  ParseInChunks(parser_, stream.bytes(), 100);
  ASSERT_EQ(pin_.completed().size(), 2u);
  EXPECT_EQ(pin_.completed()[1].data.size(), kExtent);
  EXPECT_EQ(pin_.completed()[1].data, ExpectedLines(kExtent, 2 * kLine, 2 * kLine, 0, 4, 0));
}

// Other pin kinds are not served by the parser; a detached pin gets nothing.
TEST_F(VideoParserTest, OnlyTheAttachedPinOfItsKindIsServed) {
  FakeFramePin ts(PinKind::kTs1, kSmall);
  ts.QueueFrames(1, kExtent);
  parser_.AttachPin(&ts);
  Attach(kSmall, 1, kExtent);
  parser_.DetachPin(&pin_);
  ParseInChunks(parser_, SmallFrameStream(), 100);
  EXPECT_EQ(ts.acquired(), 0u);
  EXPECT_EQ(pin_.acquired(), 0u);
}

// VBI lines of one field fill one buffer of the VBI pin, completed with the field id.
TEST(VbiParserTest, EachFieldOfVbiLinesFillsOneBuffer) {
  constexpr std::uint32_t kVbiLines = 3;
  constexpr std::uint32_t kVbiExtent = kVbiLines * kLine;
  Bt656Parser parser;
  FakeFramePin pin(PinKind::kVbi, {kLine, kLine, 2 * kVbiLines, false});
  pin.QueueFrames(2, kVbiExtent);
  parser.AttachPin(&pin);
  Bt656StreamBuilder stream;
  for (std::uint32_t field = 0; field < 2; ++field) {
    // One line more than the field holds: it is dropped.
    for (std::uint32_t n = 0; n <= kVbiLines; ++n) {
      stream.Line(field == 0 ? 0x20 : 0x6B, 10 * field + n, kLine).Code(0xB6).Blanking(4);
    }
  }
  ParseInChunks(parser, stream.bytes(), 6);
  ASSERT_EQ(pin.completed().size(), 2u);
  for (std::uint32_t field = 0; field < 2; ++field) {
    EXPECT_EQ(pin.completed()[field].flags, field);
    EXPECT_EQ(pin.completed()[field].data_used, kVbiExtent);
    EXPECT_EQ(pin.completed()[field].data,
              ExpectedLines(kVbiExtent, kLine, kLine, 0, kVbiLines, 10 * field));
  }
  EXPECT_TRUE(pin.GuardsIntact());
}

}  // namespace
}  // namespace tvb

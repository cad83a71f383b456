// The capture's file writers: Y4M planes from UYVY and Y8 pictures, the WAV header that is
// finalised at the end, and the caption files: raw pairs, SCC runs with drop-frame timecodes,
// and SubRip cues from the caption decoder.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/caption_writer.h"
#include "cli/scc_writer.h"
#include "cli/srt_writer.h"
#include "cli/wav_writer.h"
#include "cli/y4m_writer.h"
#include "sim/caption_encoder.h"

namespace tvb::cli {
namespace {

TEST(Y4mWriterTest, UyvyPictureBecomesPlanar422) {
  std::ostringstream out;
  Y4mWriter writer(out, Y4mWriter::Layout::kUyvy, 4, 2, 30000, 1001);
  // Two lines of four pixels with two padding bytes each (stride 10).
  const std::vector<std::uint8_t> picture = {
      0x10, 0x20, 0x30, 0x21, 0x11, 0x22, 0x31, 0x23, 0xEE,
      0xEE, 0x12, 0x24, 0x32, 0x25, 0x13, 0x26, 0x33, 0x27,
  };
  ASSERT_TRUE(writer.WriteFrame(picture, 10));
  const std::string expected = std::string("YUV4MPEG2 W4 H2 F30000:1001 Ip A1:1 C422\nFRAME\n") +
                               "\x20\x21\x22\x23\x24\x25\x26\x27" + "\x10\x11\x12\x13" +
                               "\x30\x31\x32\x33";
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(writer.frames(), 1u);
}

TEST(Y4mWriterTest, Y8PictureBecomesMono) {
  std::ostringstream out;
  Y4mWriter writer(out, Y4mWriter::Layout::kY8, 3, 2, 25, 1);
  const std::vector<std::uint8_t> picture = {1, 2, 3, 0, 4, 5, 6};
  ASSERT_TRUE(writer.WriteFrame(picture, 4));
  EXPECT_EQ(out.str(), std::string("YUV4MPEG2 W3 H2 F25:1 Ip A1:1 Cmono\nFRAME\n") +
                           "\x01\x02\x03\x04\x05\x06");
}

TEST(Y4mWriterTest, ShortPictureIsRefused) {
  std::ostringstream out;
  Y4mWriter writer(out, Y4mWriter::Layout::kUyvy, 4, 2, 25, 1);
  EXPECT_FALSE(writer.WriteFrame(std::vector<std::uint8_t>(15), 8));
  EXPECT_EQ(writer.frames(), 0u);
  EXPECT_EQ(out.str().find("FRAME"), std::string::npos);
}

std::uint32_t Le32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

TEST(WavWriterTest, FinishWritesTheSizesAndWholeFramesOnly) {
  std::stringstream out;
  WavWriter writer(out, 2, 48000);
  ASSERT_TRUE(writer.Write(std::vector<std::uint8_t>(10, 0x11)));  // two frames and a half
  ASSERT_TRUE(writer.Write(std::vector<std::uint8_t>(4, 0x22)));
  ASSERT_TRUE(writer.Finish());
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), 36u + 12u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(bytes, 24), 48000u);
  EXPECT_EQ(Le32(bytes, 28), 192000u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le32(bytes, 40), 12u);
}

// Standard output on a pipe: no seeking, so the header keeps the sizes of a stream of unknown
// length, and Finish still succeeds.
class PipeBuffer : public std::streambuf {
 public:
  std::string bytes;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      bytes.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
};

TEST(WavWriterTest, AStreamThatCannotSeekKeepsUnknownSizes) {
  PipeBuffer pipe;
  std::ostream out(&pipe);
  WavWriter writer(out, 2, 48000);
  ASSERT_TRUE(writer.Write(std::vector<std::uint8_t>(8, 0x11)));
  ASSERT_TRUE(writer.Finish());
  ASSERT_EQ(pipe.bytes.size(), 44u + 8u);
  EXPECT_EQ(Le32(pipe.bytes, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(pipe.bytes, 40), 0xFFFFFFFFu);
}

struct TimecodeCase {
  std::uint64_t frame;
  const char* scc;  // drop-frame
  const char* srt;
};

TEST(CaptionTimeTest, FramesBecomeDropFrameTimecodesAndClockTimes) {
  const TimecodeCase cases[] = {
      {0, "00:00:00;00", "00:00:00,000"},      {29, "00:00:00;29", "00:00:00,967"},
      {30, "00:00:01;00", "00:00:01,001"},     {1799, "00:00:59;29", "00:01:00,026"},
      {1800, "00:01:00;02", "00:01:00,060"},   {3597, "00:01:59;29", "00:02:00,019"},
      {3598, "00:02:00;02", "00:02:00,053"},   {17981, "00:09:59;29", "00:09:59,966"},
      {17982, "00:10:00;00", "00:09:59,999"},  {17983, "00:10:00;01", "00:10:00,032"},
      {19781, "00:10:59;29", "00:11:00,026"},  {19782, "00:11:00;02", "00:11:00,059"},
      {107892, "01:00:00;00", "00:59:59,996"},
  };
  for (const TimecodeCase& c : cases) {
    EXPECT_EQ(SccWriter::Timecode(c.frame), c.scc) << c.frame;
    EXPECT_EQ(SrtWriter::Time(c.frame), c.srt) << c.frame;
  }
}

using Pair = CaptionWriter::Pair;

// A pop-on caption "HI" on row 15 (RCL, PAC, text, EOC, each code twice), shown from frame
// 14 and erased (EDM) at frame 40, with nulls between and a frame without a pair.
struct Captioned {
  std::uint64_t frame;
  Pair pair;
};
const Captioned kPopOn[] = {
    {10, {0x94, 0x20}}, {11, {0x94, 0x20}}, {12, {0x94, 0x70}}, {13, {0x94, 0x70}},
    {14, {0xC8, 0x49}}, {15, {0x94, 0x2F}}, {16, {0x94, 0x2F}}, {17, {0x80, 0x80}},
    {18, {0x80, 0x80}}, {40, {0x94, 0x2C}}, {41, {0x94, 0x2C}}, {42, {0x80, 0x80}},
};

std::string WriteCaptions(const std::string& path) {
  std::ostringstream out;
  const std::unique_ptr<CaptionWriter> writer = CaptionWriter::For(path, out);
  for (const Captioned& c : kPopOn) EXPECT_TRUE(writer->Write(c.frame, c.pair));
  EXPECT_TRUE(writer->Finish());
  return out.str();
}

TEST(CaptionWriterTest, SccHasARunOfWordsPerTimecodeWithoutNulls) {
  EXPECT_EQ(WriteCaptions("out.scc"),
            "Scenarist_SCC V1.0\n"
            "\n"
            "00:00:00;10\t9420 9420 9470 9470 c849 942f 942f\n"
            "\n"
            "00:00:01;10\t942c 942c\n");
}

TEST(CaptionWriterTest, SrtHasTheCaptionWhileItIsShown) {
  // EOC at frame 15 shows it; EDM at frame 40 erases it.
  EXPECT_EQ(WriteCaptions("out.srt"), "1\n00:00:00,500 --> 00:00:01,334\nHI\n\n");
}

TEST(CaptionWriterTest, AnyOtherNameGetsThePairsAsTheyCame) {
  std::string expected;
  for (const Captioned& c : kPopOn) expected.append(c.pair.begin(), c.pair.end());
  EXPECT_EQ(WriteCaptions("out.cc"), expected);
  EXPECT_EQ(WriteCaptions("-"), expected);
  EXPECT_EQ(WriteCaptions("captions.srt.bin"), expected);
}

TEST(CaptionWriterTest, ACaptionStillShownEndsAfterTheLastFrame) {
  std::ostringstream out;
  SrtWriter writer(out);
  for (const Captioned& c : kPopOn) {
    if (c.frame >= 20) break;
    ASSERT_TRUE(writer.Write(c.frame, c.pair));
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(out.str(), "1\n00:00:00,500 --> 00:00:00,633\nHI\n\n");
}

// The virtual stations' captions through the caption decoder: pop-on captions appear whole at
// their EOC (frames 18 and 140), roll-up ones row by row; both stay until the EDM at frame
// 108 of their cycle.
struct StationCase {
  const char* name;
  sim::CaptionEncoder::Style style;
  std::vector<std::string> cues;  // each whole, or for roll-up the last of its caption
  bool whole;                     // the cues are the whole file
};

class StationCaptionTest : public ::testing::TestWithParam<StationCase> {};

TEST_P(StationCaptionTest, DecodeToTheStationsRows) {
  const sim::CaptionEncoder encoder("KVTB", GetParam().style);
  std::ostringstream out;
  SrtWriter writer(out);
  for (std::uint64_t frame = 0; frame < 2 * sim::CaptionEncoder::kCycleFrames; ++frame) {
    ASSERT_TRUE(writer.Write(frame, encoder.PairOf(frame)));
  }
  ASSERT_TRUE(writer.Finish());
  std::string all;
  for (const std::string& cue : GetParam().cues) {
    all += cue;
    EXPECT_NE(out.str().find(cue), std::string::npos) << cue << "\nin\n" << out.str();
  }
  if (GetParam().whole) {
    EXPECT_EQ(out.str(), all);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, StationCaptionTest,
    ::testing::Values(
        StationCase{"PopOn",
                    sim::CaptionEncoder::Style::kPopOn,
                    {"1\n00:00:00,600 --> 00:00:03,603\nKVTB\nTHE MORNING NEWS\n\n",
                     "2\n00:00:04,671 --> 00:00:07,607\nKVTB\nWEATHER AND TRAFFIC\n\n"},
                    true},
        StationCase{"RollUp",
                    sim::CaptionEncoder::Style::kRollUp2,
                    {" --> 00:00:03,603\nKVTB\nTHE MORNING NEWS\n\n",
                     " --> 00:00:07,607\nKVTB\nWEATHER AND TRAFFIC\n\n"},
                    false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvb::cli

// The capture's file writers: Y4M planes from UYVY and Y8 pictures, and the WAV header that is
// finalised at the end.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/wav_writer.h"
#include "cli/y4m_writer.h"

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

}  // namespace
}  // namespace tvb::cli

// The parser's ancillary channel: caption packets, packets cut by chunk ends, rejected packets,
// the 0xA5 rule and the embedded audio of the horizontal blanking.
#include <gtest/gtest.h>

#include "streaming/bt656_parser.h"
#include "tests/streaming/bt656_stream_builder.h"
#include "tests/streaming/fake_frame_pin.h"
#include "tests/streaming/parser_test_support.h"

namespace tvb {
namespace {

constexpr std::uint8_t kCaptionDid = 0x91;
constexpr std::uint8_t kAudioDid = 0xBF;
const std::vector<std::uint8_t> kCaptionData = {0x11, 0x22, 0x43, 0x44};

// An end-of-line code with a caption packet behind it: 00 FF FF 91 sdid dc 11 22 43 44 check.
std::vector<std::uint8_t> CaptionStream(std::uint8_t sdid, std::uint8_t dc) {
  Bt656StreamBuilder stream;
  stream.Blanking(6).Code(0x9D).Packet(kCaptionDid, sdid, dc, kCaptionData).Blanking(8);
  return stream.bytes();
}

class AncillaryParserTest : public ::testing::Test {
 protected:
  AncillaryParserTest() {
    caption_.QueueFrames(4, 2);
    parser_.AttachPin(&caption_);
  }
  std::vector<std::vector<std::uint8_t>> DeliveredCaptions() const {
    std::vector<std::vector<std::uint8_t>> captions;
    for (const FakeFramePin::Completed& frame : caption_.completed()) {
      EXPECT_EQ(frame.flags, 2u);
      EXPECT_EQ(frame.data_used, 2u);
      captions.push_back(frame.data);
    }
    return captions;
  }

  Bt656Parser parser_;
  FakeFramePin caption_{PinKind::kClosedCaption, {}};
};

using Captions = std::vector<std::vector<std::uint8_t>>;
const Captions kOneCaption = {{0x43, 0x44}};

struct CaptionCase {
  std::uint8_t sdid;
  std::uint8_t dc;
  bool delivered;
};

TEST_F(AncillaryParserTest, CaptionPacketDeliversUserDataBytesTwoAndThree) {
  constexpr CaptionCase kCases[] = {
      {0x06, 0x01, true},                        // SDID low nibble 6, one word of user data
      {0x16, 0x01, true},                        // the high nibble of the SDID is not looked at
      {0x06, 0x02, true},                        // a longer packet
      {0x05, 0x01, false},                       // another SDID
      {0x07, 0x01, false}, {0x06, 0x00, false},  // no user data: too short for the caption bytes
  };
  for (const CaptionCase& c : kCases) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kClosedCaption, {});
    pin.QueueFrames(1, 2);
    parser.AttachPin(&pin);
    Bt656StreamBuilder stream;
    std::vector<std::uint8_t> user_data(4 * (c.dc & 0x0F), 0x33);
    std::copy_n(kCaptionData.begin(), std::min(user_data.size(), kCaptionData.size()),
                user_data.begin());
    stream.Blanking(6).Code(0x9D).Packet(kCaptionDid, c.sdid, c.dc, user_data).Blanking(8);
    ParseInChunks(parser, stream.bytes(), 3072);
    ASSERT_EQ(pin.completed().size(), c.delivered ? 1u : 0u) << int{c.sdid} << " " << int{c.dc};
    if (c.delivered) {
      EXPECT_EQ(pin.completed()[0].data, (std::vector<std::uint8_t>{0x43, 0x44}));
      EXPECT_EQ(pin.completed()[0].flags, 2u);
    }
    EXPECT_TRUE(pin.GuardsIntact());
  }
}

// Packets follow one another after the end code; one byte before a packet's 0x00 is stepped
// over; a packet may open a chunk.
TEST_F(AncillaryParserTest, PacketsInARowAndAtTheStartOfAChunk) {
  Bt656StreamBuilder row;
  row.Code(0xF1).Packet(kCaptionDid, 6, 1, {1, 2, 3, 4}).Bytes({0x80});
  row.Packet(kCaptionDid, 6, 1, {5, 6, 7, 8}).Blanking(8);
  ParseInChunks(parser_, row.bytes(), 3072);
  Bt656StreamBuilder opening;
  opening.Packet(kCaptionDid, 6, 1, {9, 10, 11, 12}).Blanking(8);
  ParseInChunks(parser_, opening.bytes(), 3072);
  EXPECT_EQ(DeliveredCaptions(), (Captions{{3, 4}, {7, 8}, {11, 12}}));
}

// A packet cut anywhere by the chunk end, also into three pieces, is completed from the next
// chunks and delivered once; a packet behind it is still found.
TEST_F(AncillaryParserTest, PacketCutByChunkEndsIsCompleted) {
  Bt656StreamBuilder stream;
  stream.Blanking(6).Code(0x9D).Packet(kCaptionDid, 6, 1, kCaptionData);
  stream.Packet(kCaptionDid, 6, 1, {5, 6, 7, 8}).Blanking(8);
  const std::vector<std::uint8_t>& bytes = stream.bytes();
  const std::size_t packet_start = 10;  // 6 bytes of blanking and the end code
  for (std::size_t first = packet_start; first < packet_start + 11; ++first) {
    for (std::size_t second = first; second <= packet_start + 11; ++second) {
      Bt656Parser parser;
      FakeFramePin pin(PinKind::kClosedCaption, {});
      pin.QueueFrames(2, 2);
      parser.AttachPin(&pin);
      ParseSplitAt(parser, bytes, {first, second});
      ASSERT_EQ(pin.completed().size(), 2u) << first << " " << second;
      EXPECT_EQ(pin.completed()[0].data, (std::vector<std::uint8_t>{0x43, 0x44}));
      EXPECT_EQ(pin.completed()[1].data, (std::vector<std::uint8_t>{7, 8}));
    }
  }
}

// DC & 0x0F = 15 makes a 67-byte packet, longer than the assembler holds: it is rejected, the
// assembler starts afresh and the next packet is delivered.
TEST_F(AncillaryParserTest, OverlongPacketIsRejected) {
  Bt656StreamBuilder stream;
  stream.Code(0x9D).Packet(kCaptionDid, 6, 0x0F, std::vector<std::uint8_t>(60, 0x21));
  stream.Blanking(8).Code(0xB6).Packet(kCaptionDid, 6, 1, kCaptionData).Blanking(8);
  for (std::size_t chunk : {std::size_t{3}, std::size_t{3072}}) {
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kClosedCaption, {});
    pin.QueueFrames(2, 2);
    parser.AttachPin(&pin);
    ParseInChunks(parser, stream.bytes(), chunk);
    ASSERT_EQ(pin.completed().size(), 1u) << chunk;
    EXPECT_EQ(pin.completed()[0].data, (std::vector<std::uint8_t>{0x43, 0x44}));
  }
}

// A packet with wrong flag bytes ends the scan; it delivers nothing and leaves nothing behind.
TEST_F(AncillaryParserTest, WrongFlagBytesEndTheScan) {
  Bt656StreamBuilder stream;
  stream.Code(0x9D).Bytes({0x00, 0xFF, 0xFE, kCaptionDid, 6, 1, 1, 2, 3, 4, 5});
  stream.Packet(kCaptionDid, 6, 1, {5, 6, 7, 8}).Blanking(8);
  stream.Code(0x9D).Packet(kCaptionDid, 6, 1, kCaptionData).Blanking(8);
  ParseInChunks(parser_, stream.bytes(), 3072);
  EXPECT_EQ(DeliveredCaptions(), kOneCaption);
}

// FF 00 00 A5 is never a timing code, wherever the chunks cut it: the packet behind it is
// not scanned as if an end-of-line code preceded it. (Only a chunk that opens with the packet
// takes it, as any chunk opening with a packet.)
TEST_F(AncillaryParserTest, A5IsNeverATimingCode) {
  Bt656StreamBuilder stream;
  stream.Blanking(6).Code(0xA5).Packet(kCaptionDid, 6, 1, {1, 2, 3, 4}).Blanking(8);
  stream.Code(0x9D).Packet(kCaptionDid, 6, 1, kCaptionData).Blanking(8);
  constexpr std::size_t kPacketStart = 10;
  for (std::size_t cut = 1; cut < stream.bytes().size(); ++cut) {
    if (cut == kPacketStart) continue;
    Bt656Parser parser;
    FakeFramePin pin(PinKind::kClosedCaption, {});
    pin.QueueFrames(2, 2);
    parser.AttachPin(&pin);
    ParseSplitAt(parser, stream.bytes(), {cut});
    ASSERT_EQ(pin.completed().size(), 1u) << cut;
    EXPECT_EQ(pin.completed()[0].data, (std::vector<std::uint8_t>{0x43, 0x44})) << cut;
  }
}

TEST_F(AncillaryParserTest, WithoutBufferOrPinCaptionsAreDropped) {
  Bt656Parser parser;
  FakeFramePin pin(PinKind::kClosedCaption, {});
  parser.AttachPin(&pin);
  ParseInChunks(parser, CaptionStream(6, 1), 3072);  // no buffer queued
  parser.DetachPin(&pin);
  pin.QueueFrames(1, 2);
  ParseInChunks(parser, CaptionStream(6, 1), 3072);
  EXPECT_TRUE(pin.completed().empty());
  parser.AttachPin(&pin);
  ParseInChunks(parser, CaptionStream(6, 1), 3072);
  EXPECT_EQ(pin.completed().size(), 1u);
}

// Embedded audio: 16 bytes of user data, left samples in bytes 0..7 and right samples in bytes
// 8..15, each sample most significant byte first.
std::vector<std::uint8_t> AudioUserData(std::uint32_t packet) {
  std::vector<std::uint8_t> data(16);
  for (std::uint32_t i = 0; i < 16; ++i) data[i] = static_cast<std::uint8_t>(packet * 16 + i);
  return data;
}

// Stereo packets `first` ... `first + count - 1`.
std::vector<std::uint8_t> AudioStream(std::uint32_t first, std::uint32_t count) {
  Bt656StreamBuilder stream;
  for (std::uint32_t p = first; p < first + count; ++p) {
    stream.Code(0x9D).Packet(kAudioDid, 3, 0x04, AudioUserData(p)).Blanking(8);
  }
  return stream.bytes();
}

// Sample s of channel c (0 left, 1 right) of packet p, as the buffer holds it.
std::vector<std::uint8_t> StoredSample(std::uint32_t p, std::uint32_t c, std::uint32_t s) {
  const std::uint8_t msb = static_cast<std::uint8_t>(p * 16 + 8 * c + 2 * s);
  return {static_cast<std::uint8_t>(msb + 1), msb};
}

class HancAudioParserTest : public ::testing::Test {
 protected:
  Bt656Parser parser_;
  FakeFramePin audio_{PinKind::kAudio, {}};
};

TEST_F(HancAudioParserTest, StereoPacketsFillABufferInterleavedAndByteSwapped) {
  constexpr std::uint32_t kExtent = 64;  // F / 16 = 4 packets
  audio_.QueueFrames(1, kExtent);
  parser_.AttachPin(&audio_);
  ParseInChunks(parser_, AudioStream(0, 3), 7);
  EXPECT_TRUE(audio_.completed().empty());
  ParseInChunks(parser_, AudioStream(3, 1), 7);
  ASSERT_EQ(audio_.completed().size(), 1u);
  std::vector<std::uint8_t> expected;
  for (std::uint32_t p = 0; p < 4; ++p) {
    for (std::uint32_t s = 0; s < 4; ++s) {
      for (std::uint32_t c = 0; c < 2; ++c) {
        const std::vector<std::uint8_t> sample = StoredSample(p, c, s);
        expected.insert(expected.end(), sample.begin(), sample.end());
      }
    }
  }
  EXPECT_EQ(audio_.completed()[0].flags, 2u);
  EXPECT_EQ(audio_.completed()[0].data_used, kExtent);
  EXPECT_EQ(audio_.completed()[0].data, expected);
  EXPECT_TRUE(audio_.GuardsIntact());
}

// Within a batch the packets are held back and reach the pin at the close: all of them, in
// order, also when a batch carries more packets than the parser holds back at a time.
TEST_F(HancAudioParserTest, PacketsOfABatchArriveInOrderAtTheClose) {
  constexpr std::uint32_t kPackets = 80;
  constexpr std::uint32_t kExtent = 16 * kPackets;
  audio_.QueueFrames(1, kExtent);
  parser_.AttachPin(&audio_);
  parser_.OpenBatch();
  ParseInChunks(parser_, AudioStream(0, kPackets), 7);
  EXPECT_TRUE(audio_.completed().empty());
  parser_.CloseBatch();
  ASSERT_EQ(audio_.completed().size(), 1u);
  std::vector<std::uint8_t> expected;
  for (std::uint32_t p = 0; p < kPackets; ++p) {
    for (std::uint32_t s = 0; s < 4; ++s) {
      for (std::uint32_t c = 0; c < 2; ++c) {
        const std::vector<std::uint8_t> sample = StoredSample(p, c, s);
        expected.insert(expected.end(), sample.begin(), sample.end());
      }
    }
  }
  EXPECT_EQ(audio_.completed()[0].data, expected);
  EXPECT_TRUE(audio_.GuardsIntact());
}

// The samples of a packet that do not fit go to the front of the next buffer.
TEST_F(HancAudioParserTest, SamplesBeyondAFullBufferStartTheNext) {
  constexpr std::uint32_t kExtent = 24;  // 6 samples per channel
  audio_.QueueFrames(2, kExtent);
  parser_.AttachPin(&audio_);
  ParseInChunks(parser_, AudioStream(0, 2), 3072);
  ASSERT_EQ(audio_.completed().size(), 1u);
  std::vector<std::uint8_t> expected;
  // Packet 0 gives samples 0..3, packet 1 samples 0..1 of each channel.
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::uint32_t p = i < 4 ? 0 : 1;
    const std::uint32_t s = i < 4 ? i : i - 4;
    for (std::uint32_t c = 0; c < 2; ++c) {
      const std::vector<std::uint8_t> sample = StoredSample(p, c, s);
      expected.insert(expected.end(), sample.begin(), sample.end());
    }
  }
  EXPECT_EQ(audio_.completed()[0].data, expected);
  // The next buffer: samples 2..3 of packet 1 then 0..3 of packet 2 fill it; it completes.
  ParseInChunks(parser_, AudioStream(2, 1), 3072);
  ASSERT_EQ(audio_.completed().size(), 2u);
  std::vector<std::uint8_t> next;
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::uint32_t p = i < 2 ? 1 : 2;
    const std::uint32_t s = i < 2 ? i + 2 : i - 2;
    for (std::uint32_t c = 0; c < 2; ++c) {
      const std::vector<std::uint8_t> sample = StoredSample(p, c, s);
      next.insert(next.end(), sample.begin(), sample.end());
    }
  }
  EXPECT_EQ(audio_.completed()[1].data, next);
  EXPECT_TRUE(audio_.GuardsIntact());
}

// One channel per packet: SDID & 3 = 1 carries left samples, 2 right samples, both in user
// data bytes 0..7; 0 carries none.
TEST_F(HancAudioParserTest, SingleChannelPacketsFillTheirOwnChannel) {
  constexpr std::uint32_t kExtent = 16;
  audio_.QueueFrames(1, kExtent);
  parser_.AttachPin(&audio_);
  Bt656StreamBuilder stream;
  stream.Code(0x9D).Packet(kAudioDid, 0x04, 0x04, AudioUserData(7));  // SDID & 3 = 0
  stream.Packet(kAudioDid, 0x01, 0x02, AudioUserData(0)).Blanking(8);
  stream.Code(0x9D).Packet(kAudioDid, 0x02, 0x02, AudioUserData(1)).Blanking(8);
  ParseInChunks(parser_, stream.bytes(), 3072);
  ASSERT_EQ(audio_.completed().size(), 1u);
  std::vector<std::uint8_t> expected;
  for (std::uint32_t s = 0; s < 4; ++s) {
    for (std::uint32_t p = 0; p < 2; ++p) {
      const std::vector<std::uint8_t> sample = StoredSample(p, 0, s);
      expected.insert(expected.end(), sample.begin(), sample.end());
    }
  }
  EXPECT_EQ(audio_.completed()[0].data, expected);
}

// A packet shorter than its channels' eight bytes gives only the samples it carries; what an
// earlier, longer packet left in the assembler never becomes samples.
TEST_F(HancAudioParserTest, ShortPacketGivesOnlyTheSamplesItCarries) {
  constexpr std::uint32_t kExtent = 8;  // two samples per channel
  audio_.QueueFrames(1, kExtent);
  parser_.AttachPin(&audio_);
  Bt656StreamBuilder stream;
  stream.Code(0x9D).Packet(0x42, 0, 0x04, std::vector<std::uint8_t>(16, 0x77)).Blanking(8);
  // Stereo packet with one word of user data: two left samples, no right ones.
  stream.Code(0x9D).Packet(kAudioDid, 3, 0x01, {0x01, 0x02, 0x03, 0x04}).Blanking(8);
  ParseInChunks(parser_, stream.bytes(), 3072);
  EXPECT_TRUE(audio_.completed().empty());
  Bt656StreamBuilder right;
  right.Code(0x9D).Packet(kAudioDid, 2, 0x01, {0x05, 0x06, 0x07, 0x08}).Blanking(8);
  ParseInChunks(parser_, right.bytes(), 3072);
  ASSERT_EQ(audio_.completed().size(), 1u);
  EXPECT_EQ(audio_.completed()[0].data,
            (std::vector<std::uint8_t>{0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x08, 0x07}));
}

}  // namespace
}  // namespace tvb

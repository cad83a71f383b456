// The analog streams through USB: each flows only while its enable bit in host register 0x18
// is set and its interface has bandwidth, isochronous packets follow the alternate setting,
// and VBI and ancillary data arrive in bulk transfers.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/bridge_fixture.h"
#include "tests/sim/bt656_reader.h"

namespace tvb::sim::testing {
namespace {

// The bits of this host register gate the streams as the cases below use them: 0x04 audio, 0x08
// video, 0x10 VBI, 0x20 ancillary.
constexpr std::uint16_t kStreamEnable = 0x18;
constexpr std::uint8_t kVideoInterface = 4;

class AnalogStreamingTest : public BridgeTest {
 protected:
  void SetUp() override {
    Configure();
    bridge_.blocks().av_core().Poke(VideoDecoderModel::kControl, 1);  // decoder on, tuner
    bridge_.blocks().analog_inputs().SetSignal(AnalogConnector::kTuner, AnalogStandard::kNtscM);
  }

  void Enable(std::uint32_t bits) {
    ASSERT_EQ(host_.WriteHost(kStreamEnable, bits), STATUS_SUCCESS);
  }

  // The packet lengths of `transfers` isochronous transfers of 80 packets, back to back.
  std::vector<std::uint32_t> IsoPackets(std::uint8_t endpoint, std::size_t transfers,
                                        std::vector<std::uint8_t>* data = nullptr) {
    std::vector<std::uint32_t> lengths;
    for (std::size_t i = 0; i < transfers; ++i) {
      // Each transfer asks for 80 packets; the tests below treat six transfers as 60 ms and eight
      // as 80 ms.
      auto transfer = host_.Isochronous(*host_.Pipe(endpoint), 80);
      EXPECT_EQ(host_.Send(*transfer), STATUS_SUCCESS);
      for (const auto& packet : transfer->packets) {
        lengths.push_back(packet.length);
        if (data == nullptr) continue;
        // Only each packet's own length is copied from its offset, so short or empty packets leave
        // no gaps in data.
        data->insert(data->end(), transfer->buffer.begin() + packet.offset,
                     transfer->buffer.begin() + packet.offset + packet.length);
      }
    }
    return lengths;
  }

  // What bulk transfers on `endpoint` bring in `ms` milliseconds of virtual time.
  std::vector<std::uint8_t> BulkFor(std::uint8_t endpoint, std::int64_t ms) {
    std::vector<std::uint8_t> data;
    const std::int64_t end = Clock::Now() + ms * kTicksPerMs;
    while (Clock::Now() < end) {
      // Each request offers 512 x 320 = 163840 bytes.
      auto transfer = host_.Bulk(*host_.Pipe(endpoint), 512 * 320);
      EXPECT_EQ(host_.Start(*transfer), STATUS_PENDING);
      // The wait is the remaining time in whole milliseconds plus one, so it is never zero. On
      // timeout the transfer is cancelled and then waited for, so its buffer and length are final
      // before they are read.
      if (host_.Wait(*transfer, (end - Clock::Now()) / kTicksPerMs + 1) == STATUS_TIMEOUT) {
        transfer->irp.Cancel();
        host_.Wait(*transfer);
      }
      // urb.transfer_buffer_length is taken as the count actually received.
      data.insert(data.end(), transfer->buffer.begin(),
                  transfer->buffer.begin() + transfer->urb.transfer_buffer_length);
    }
    return data;
  }
};

std::uint64_t Sum(const std::vector<std::uint32_t>& lengths) {
  std::uint64_t total = 0;
  for (const std::uint32_t length : lengths) total += length;
  return total;
}

struct GateCase {
  const char* name;
  std::uint8_t endpoint;
  std::uint8_t interface_number;
  std::uint8_t setting;
  std::uint32_t bit;
  bool bulk;
};

class StreamGateTest : public AnalogStreamingTest,
                       public ::testing::WithParamInterface<GateCase> {};

TEST_P(StreamGateTest, AStreamFlowsOnlyWhileItsEnableBitIsSet) {
  const GateCase& c = GetParam();
  SelectSetting(c.interface_number, c.setting);
  auto received = [&] {
    return c.bulk ? BulkFor(c.endpoint, 50).size() : Sum(IsoPackets(c.endpoint, 5));
  };
  // For video this writes 0x3F & ~0x08 = 0x37. Every bit but the stream's own is set, and none of
  // them may start it.
  Enable(0x3F & ~c.bit);  // every other stream on
  EXPECT_EQ(received(), 0u);
  Enable(c.bit);
  // With only its own bit set, the stream must deliver something within 50 ms or five transfers.
  EXPECT_GT(received(), 0u);
  Enable(0);
  EXPECT_EQ(received(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamGateTest,
                         ::testing::Values(GateCase{"Audio", 0x83, 3, 1, 0x04, false},
                                           GateCase{"Video", 0x82, 4, 3, 0x08, false},
                                           GateCase{"Vbi", 0x84, 5, 0, 0x10, true},
                                           GateCase{"Ancillary", 0x85, 6, 0, 0x20, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(AnalogStreamingTest, NothingFlowsAtAlternateSettingZero) {
  Enable(0x08);
  auto transfer = host_.Isochronous(*host_.Pipe(0x82), 8);
  // SelectSetting is not called, so the video interface is left at alternate setting zero. The
  // isochronous send then fails with no bytes reported.
  EXPECT_NE(host_.Send(*transfer), STATUS_SUCCESS);  // no bandwidth: no isochronous transfer
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 0u);
}

class PacketSizeTest : public AnalogStreamingTest,
                       public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(PacketSizeTest, PacketsFillTheAlternateSettingAndAreSometimesShortOrEmpty) {
  const std::uint8_t setting = GetParam();
  SelectSetting(kVideoInterface, setting);
  Enable(0x08);
  // 60 ms: the stream starts with the next field and then has more than a packet's worth
  // at least after each empty packet.
  const std::vector<std::uint32_t> lengths = IsoPackets(0x82, 6);
  // Packets before the first nonempty one are the wait for the next field, so they are left out of
  // the counts below.
  const auto first = std::find_if(lengths.begin(), lengths.end(), [](auto n) { return n > 0; });
  ASSERT_NE(first, lengths.end());
  // The room is 1024 bytes per packet per setting, so setting 3 allows 3072.
  const std::uint32_t room = 1024u * setting;
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), room);
  EXPECT_GT(std::count(first, lengths.end(), 0u), 0) << "some packets are empty";
  // A short packet is nonempty and under half the room, below 1536 bytes at setting 3.
  EXPECT_GT(std::count_if(first, lengths.end(), [&](auto n) { return n > 0 && n < room / 2; }), 0)
      << "some are short";
}

INSTANTIATE_TEST_SUITE_P(Settings, PacketSizeTest, ::testing::Values(1, 2, 3),
                         [](const auto& test) { return "Setting" + std::to_string(test.param); });

TEST_F(AnalogStreamingTest, VideoVbiAndAncillaryArriveTogetherFieldByField) {
  SelectSetting(kVideoInterface, 3);
  // 0x38 enables video, VBI and ancillary together.
  Enable(0x38);
  std::vector<std::uint8_t> video;
  IsoPackets(0x82, 8, &video);  // 80 ms: four fields and more
  const std::vector<std::uint8_t> vbi = BulkFor(0x84, 80);
  const std::vector<std::uint8_t> ancillary = BulkFor(0x85, 80);

  auto fields = [](const std::vector<std::uint8_t>& bytes) {
    const std::vector<CodedRegion> regions = ReadBt656(bytes);
    std::vector<std::vector<CodedRegion>> result;
    std::size_t from = 0;
    while (from < regions.size()) result.push_back(NextField(regions, from));
    return result;
  };
  const auto video_fields = fields(video);
  ASSERT_GE(video_fields.size(), 4u);
  for (std::size_t i = 0; i + 1 < video_fields.size(); ++i) {  // the last may be partial
    const std::size_t lines =
        std::count_if(video_fields[i].begin(), video_fields[i].end(),
                      [](const CodedRegion& r) { return !r.IsEnd() && r.bytes.size() == 1440; });
    EXPECT_EQ(lines, 240u) << "field " << i;
  }
  const auto vbi_fields = fields(vbi);
  ASSERT_GE(vbi_fields.size(), 4u);
  for (std::size_t i = 0; i + 1 < vbi_fields.size(); ++i) {
    // Only complete fields are checked, since the last may be cut off by the end of the transfers.
    EXPECT_EQ(vbi_fields[i].size(), 24u) << "12 VBI lines, start and end codes";
    EXPECT_EQ(vbi_fields[i].front().xy & 0x80, 0) << "VBI codes have the top bit clear";
  }
  std::size_t captions = 0;
  std::size_t audio = 0;
  for (const CodedRegion& region : ReadBt656(ancillary)) {
    // Every packet that is not a caption packet (DID 0x91) is counted as audio.
    for (const AncillaryPacket& packet : region.packets) {
      (packet.did == 0x91 ? captions : audio) += 1;
    }
  }
  // Over at least four fields, each field brings one caption packet and at least 200 audio
  // packets.
  EXPECT_GE(captions, 4u);
  EXPECT_GE(audio, 4u * 200);
}

}  // namespace
}  // namespace tvb::sim::testing

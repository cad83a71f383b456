// The receiver filter's transport-stream capture pin end to end: a multiplex of the board's air
// tuned through the tuner filter, the capture pin run, and full frames of 320 packets whose
// bytes are the multiplex's stream packet for packet from its first packet on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bda/receiver_filter.h"
#include "bda/transport_ranges.h"
#include "bda/tuner_filter.h"
#include "platform/kernel/clock.h"
#include "platform/ks/pin_handle.h"
#include "platform/ks/stream_header.h"
#include "streaming/stream_control.h"
#include "tests/bda/digital_board_test.h"
#include "tests/integration/generated_stream.h"

namespace tvb::testing {
namespace {

constexpr std::uint32_t kAtscPilotBelowCentre = 1'750'000;
constexpr int kFrames = 12;

class TransportStreamTest : public DigitalBoardTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(TransportStreamTest, ReceiverDeliversTheMultiplexPacketForPacket) {
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard(GetParam()));
  const sim::Multiplex& multiplex = air().multiplexes.front();
  ASSERT_EQ(multiplex.delivery, sim::Delivery::kVsb8);

  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTuner8VsbReferenceGuid);
  const std::unique_ptr<ks::FilterHandle> receiver =
      Open(ks::KSCATEGORY_BDA_RECEIVER_COMPONENT, kReceiver1ReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  ASSERT_NE(receiver, nullptr);
  ASSERT_EQ(Tune(*tuner, multiplex.frequency - kAtscPilotBelowCentre), STATUS_SUCCESS);
  ASSERT_EQ(Locked(*tuner), 1u);
  EXPECT_GT(
      Get(*tuner, bda::KSPROPSETID_BdaSignalStats, bda::KSPROPERTY_BDA_SIGNAL_QUALITY, kDemodNode),
      0u);

  std::unique_ptr<ks::PinHandle> pin;
  ASSERT_NO_FATAL_FAILURE(StartCapture(*receiver, 20, &pin));
  ks::AllocatorFraming framing;
  ASSERT_EQ(pin->GetAllocatorFraming(&framing), STATUS_SUCCESS);
  EXPECT_EQ(framing.frames, 20u);
  EXPECT_TRUE(context().Streams.IsStreamRunning(PinKind::kTs1));

  const std::vector<std::uint8_t> stream = Capture(*pin, kFrames);
  ASSERT_EQ(stream.size(), kFrames * std::size_t{kTransportFrameSize});
  // The stream starts at the multiplex's first packet after the lock.
  EXPECT_TRUE(CarriesGeneratedStream(stream, multiplex));

  // The tuner filter's close leaves the running stream's demodulator alone.
  tuner->Close();
  EXPECT_EQ(Capture(*pin, 1).size(), kTransportFrameSize);
  EXPECT_EQ(pin->SetState(ks::PinState::kStop), STATUS_SUCCESS);
  EXPECT_FALSE(context().Streams.IsStreamRunning(PinKind::kTs1));
  pin->Close();
  receiver->Close();
}

INSTANTIATE_TEST_SUITE_P(Boards, TransportStreamTest,
                         ::testing::Values("atsc-hybrid", "rev0-hybrid"), [](const auto& board) {
                           std::string name = board.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace tvb::testing

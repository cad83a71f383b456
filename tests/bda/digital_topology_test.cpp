// The digital TV filters each shipped board exposes: the tuner filters with their pins, nodes,
// connections and mediums, the receiver filters paired with them by medium Id, the pins' data
// ranges in their byte layouts and the intersections of the transport and capture pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bda/receiver_filter.h"
#include "bda/transport_ranges.h"
#include "bda/tuner_filter.h"
#include "tests/bda/digital_board_test.h"
#include "tests/support/case_name.h"

namespace tvb::testing {
namespace {

using ks::LoadLe32;

// One expected tuner filter: the reference it registers under, the demodulator node type it lists
// second, and the pair (1 or 2) that MediumId turns into its transport medium Id.
struct TunerRow {
  ks::Guid reference;
  ks::Guid demodulator_node;
  std::uint32_t pair;  // medium Id: pair + 2 (n - 1) on two-pair boards, n on the others
};

struct ReceiverRow {
  ks::Guid reference;
  std::uint32_t pair;
};

// One shipped board: front_end_type and dual_demod_mode are the board facts the plugged device
// must report. The two vectors list the tuner and receiver filters it must expose.
struct BoardCase {
  std::string name;
  std::string board;
  std::uint32_t front_end_type;
  std::uint32_t dual_demod_mode;
  std::vector<TunerRow> tuners;
  std::vector<ReceiverRow> receivers;
};

// The three hybrid boards have two pairs each, so each tuner row matches the receiver of the same
// pair. Dual-dvbt has dual demod mode 2, so it has one pair and a single filter of each kind. The
// capture stick exposes none, so both loops in the test are empty.
const BoardCase kBoards[] = {
    {"AtscHybrid",
     "atsc-hybrid",
     1,
     0,
     {{kTuner8VsbReferenceGuid, bda::KSNODE_BDA_8VSB_DEMODULATOR, 1},
      {kTunerQamReferenceGuid, bda::KSNODE_BDA_QAM_DEMODULATOR, 2}},
     {{kReceiver1ReferenceGuid, 1}, {kReceiver2ReferenceGuid, 2}}},
    {"Revision0Hybrid",
     "rev0-hybrid",
     4,
     0,
     {{kTuner8VsbReferenceGuid, bda::KSNODE_BDA_8VSB_DEMODULATOR, 1},
      {kTunerQamReferenceGuid, bda::KSNODE_BDA_QAM_DEMODULATOR, 2}},
     {{kReceiver1ReferenceGuid, 1}, {kReceiver2ReferenceGuid, 2}}},
    {"DvbHybrid",
     "dvb-hybrid",
     5,
     0,
     {{kTunerCofdmReferenceGuid, bda::KSNODE_BDA_COFDM_DEMODULATOR, 1},
      {kTunerQamReferenceGuid, bda::KSNODE_BDA_QAM_DEMODULATOR, 2}},
     {{kReceiver1ReferenceGuid, 1}, {kReceiver2ReferenceGuid, 2}}},
    {"DualDvbt",
     "dual-dvbt",
     0,
     2,
     {{kTunerSecondReceiverReferenceGuid, bda::KSNODE_BDA_COFDM_DEMODULATOR, 1}},
     {{kReceiver3ReferenceGuid, 1}}},
    {"CaptureStick", "capture-stick", 0, 0, {}, {}},
};

class DigitalTopologyTest : public DigitalBoardTest,
                            public ::testing::WithParamInterface<BoardCase> {
 protected:
  // The medium Id of a pair on this device.
  std::uint32_t MediumId(std::uint32_t pair) {
    const BoardFacts& board = context().Board;
    const bool two_pairs = board.DualDemodMode == 0 && board.DigitalFrontEndType != 2 &&
                           board.DigitalFrontEndType != 3;
    const std::uint32_t n = board.DeviceInstanceNumber;
    return two_pairs ? pair + 2 * (n - 1) : n;
  }
};

TEST_P(DigitalTopologyTest, TunerAndReceiverFiltersPairByMedium) {
  const BoardCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard(c.board));
  // These checks make sure MediumId reads the same board facts the table was written for.
  ASSERT_EQ(context().Board.DigitalFrontEndType, c.front_end_type);
  ASSERT_EQ(context().Board.DualDemodMode, c.dual_demod_mode);
  EXPECT_EQ(Interfaces(ks::KSCATEGORY_BDA_NETWORK_TUNER).size(), c.tuners.size());
  EXPECT_EQ(Interfaces(ks::KSCATEGORY_BDA_RECEIVER_COMPONENT).size(), c.receivers.size());

  for (const TunerRow& row : c.tuners) {
    SCOPED_TRACE(row.reference.ToString());
    const std::unique_ptr<ks::FilterHandle> tuner =
        Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, row.reference);
    ASSERT_NE(tuner, nullptr);
    std::vector<ks::PinInfo> pins;
    ASSERT_EQ(tuner->GetPins(&pins), STATUS_SUCCESS);
    // Pin 0 is the antenna input: it has no medium and takes only kAntennaRange. Pin 1 is the
    // transport output, and its medium is what pairs it with a receiver.
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0].data_flow, ks::DataFlow::kIn);
    EXPECT_EQ(pins[0].flags, 0x180040u);
    EXPECT_EQ(pins[0].instances_possible, 1u);
    EXPECT_EQ(pins[0].instances_necessary, 1u);
    EXPECT_TRUE(pins[0].mediums.empty());
    ASSERT_EQ(pins[0].data_ranges.size(), 1u);
    EXPECT_EQ(pins[0].data_ranges[0],
              std::vector<std::uint8_t>(kAntennaRange.begin(), kAntennaRange.end()));
    EXPECT_EQ(pins[1].data_flow, ks::DataFlow::kOut);
    EXPECT_EQ(pins[1].communication, ks::Communication::kBoth);
    EXPECT_EQ(pins[1].name, bda::PINNAME_BDA_TRANSPORT);
    EXPECT_EQ(pins[1].category, bda::PINNAME_BDA_TRANSPORT);
    EXPECT_EQ(pins[1].instances_necessary, 0u);
    ASSERT_EQ(pins[1].mediums.size(), 1u);
    // The receiver of the same pair must show this very medium on its input pin; matching mediums
    // are how the tuner and receiver filters are paired.
    EXPECT_EQ(pins[1].mediums[0], (ks::Medium{kTsLinkMediumSet, MediumId(row.pair), 0}));

    ks::TopologyInfo topology;
    ASSERT_EQ(tuner->GetTopology(&topology), STATUS_SUCCESS);
    EXPECT_EQ(topology.node_types,
              (std::vector<ks::Guid>{bda::KSNODE_BDA_RF_TUNER, row.demodulator_node}));
    // Each connection reads from-node, from-pin, to-node, to-pin. The chain runs filter pin 0 → RF
    // node → demodulator node → filter pin 1.
    EXPECT_EQ(topology.connections,
              (std::vector<ks::TopologyConnection>{
                  {ks::KSFILTER_NODE, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, ks::KSFILTER_NODE, 1}}));
    tuner->Close();
  }

  for (const ReceiverRow& row : c.receivers) {
    SCOPED_TRACE(row.reference.ToString());
    const std::unique_ptr<ks::FilterHandle> receiver =
        Open(ks::KSCATEGORY_BDA_RECEIVER_COMPONENT, row.reference);
    ASSERT_NE(receiver, nullptr);
    std::vector<ks::PinInfo> pins;
    ASSERT_EQ(receiver->GetPins(&pins), STATUS_SUCCESS);
    ASSERT_EQ(pins.size(), 2u);
    ASSERT_EQ(pins[0].mediums.size(), 1u);
    // Receiver pin 0 is the transport input that meets the tuner's medium. Pin 1 is the capture
    // output with the one capture range.
    EXPECT_EQ(pins[0].mediums[0], (ks::Medium{kTsLinkMediumSet, MediumId(row.pair), 0}));
    EXPECT_EQ(pins[1].flags, 0x10001u);
    EXPECT_TRUE(pins[1].mediums.empty());
    ASSERT_EQ(pins[1].data_ranges.size(), 1u);
    EXPECT_EQ(pins[1].data_ranges[0],
              std::vector<std::uint8_t>(kCaptureRange.begin(), kCaptureRange.end()));
    receiver->Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, DigitalTopologyTest, ::testing::ValuesIn(kBoards), CaseName());

// A second device of the same kind gets the next two medium Ids, and its receivers pair with
// its own tuners.
TEST_F(DigitalBoardTest, TwoDevicesKeepTheirPairsApart) {
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  const std::uint32_t first = context().Board.DeviceInstanceNumber;
  // The second plug of the same board kind must take the next instance number, which moves its
  // medium Ids up by two.
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  const std::uint32_t second = context().Board.DeviceInstanceNumber;
  ASSERT_EQ(second, first + 1);

  std::vector<std::uint32_t> ids;
  // All enabled tuner interfaces are enumerated, not only those of the current device, so the Ids
  // of both devices are collected.
  for (const ks::DeviceInterfaceInfo& info :
       client_.EnumerateInterfaces(ks::KSCATEGORY_BDA_NETWORK_TUNER)) {
    if (!info.enabled) continue;
    std::unique_ptr<ks::FilterHandle> tuner;
    ASSERT_EQ(client_.OpenFilter(info.symbolic_link, &tuner), STATUS_SUCCESS);
    std::vector<ks::PinInfo> pins;
    ASSERT_EQ(tuner->GetPins(&pins), STATUS_SUCCESS);
    ASSERT_EQ(pins.size(), 2u);
    for (const ks::Medium& medium : pins[1].mediums) ids.push_back(medium.id);
    tuner->Close();
  }
  // The enumeration order across devices is not relied on, so the Ids are sorted before comparing.
  // Example: first = 1 gives 1, 2, 3, 4.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids,
            (std::vector<std::uint32_t>{2 * first - 1, 2 * first, 2 * second - 1, 2 * second}));
}

// The antenna and transport pins hand back the caller's range only for a buffer of exactly
// their size; the capture pin answers any range with its one format.
TEST_F(DigitalBoardTest, PinsIntersectAsTheirRangesSay) {
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTuner8VsbReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  const ks::DataRange transport[] = {kTransportRange};
  struct Case {
    std::size_t buffer;
    NTSTATUS status;
    std::size_t size;
  };
  // An 87-byte buffer is one byte short, so the filter reports overflow and the 88 bytes it needs.
  // A 100-byte buffer gets no match, and only 88 bytes succeeds.
  for (const Case& c : {Case{87, STATUS_BUFFER_OVERFLOW, 88}, Case{100, STATUS_NO_MATCH, 0},
                        Case{88, STATUS_SUCCESS, 88}}) {
    SCOPED_TRACE(c.buffer);
    std::vector<std::uint8_t> buffer(c.buffer);
    std::size_t size = 0;
    EXPECT_EQ(tuner->IntersectDataRanges(1, transport, buffer, &size), c.status);
    // A size of 0 in a case means the returned size is not checked, as for the no-match case.
    if (c.size != 0) {
      EXPECT_EQ(size, c.size);
    }
    if (c.status == STATUS_SUCCESS) {
      // On success the buffer holds the transport range byte for byte.
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), kTransportRange.begin()));
    }
  }

  const std::unique_ptr<ks::FilterHandle> receiver =
      Open(ks::KSCATEGORY_BDA_RECEIVER_COMPONENT, kReceiver1ReferenceGuid);
  ASSERT_NE(receiver, nullptr);
  const ks::DataRange capture[] = {kCaptureRange};
  // An empty buffer is a size query that reports 64. With 63 bytes the buffer is too small, and
  // with 64 or more the capture format is written and 64 is reported.
  for (const Case& c : {Case{0, STATUS_BUFFER_OVERFLOW, 64}, Case{63, STATUS_BUFFER_TOO_SMALL, 0},
                        Case{64, STATUS_SUCCESS, 64}, Case{100, STATUS_SUCCESS, 64}}) {
    SCOPED_TRACE(c.buffer);
    std::vector<std::uint8_t> buffer(c.buffer);
    std::size_t size = 0;
    EXPECT_EQ(receiver->IntersectDataRanges(1, capture, buffer, &size), c.status);
    if (c.size != 0) {
      EXPECT_EQ(size, c.size);
    }
    if (c.status == STATUS_SUCCESS) {
      // Offset 8 of a KSDATAFORMAT is its sample size, which must equal one transport frame.
      EXPECT_EQ(LoadLe32(buffer, 8), kTransportFrameSize);
    }
  }
  receiver->Close();
  tuner->Close();
}

}  // namespace
}  // namespace tvb::testing

// The second receiver of dual boards: two boards plugged at once, each second receiver tuned to
// a multiplex of its own and both capture pins drained on threads of their own at the same
// time; each stream is its multiplex's, packet for packet.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bda/receiver_filter.h"
#include "bda/tuner_filter.h"
#include "platform/kernel/system_thread.h"
#include "tests/bda/digital_board_test.h"
#include "tests/integration/generated_stream.h"

namespace tvb::testing {
namespace {

constexpr int kFrames = 12;

class SecondReceiverTest : public DigitalBoardTest {
 protected:
  struct Receiving {
    std::unique_ptr<ks::FilterHandle> tuner;
    std::unique_ptr<ks::FilterHandle> receiver;
    std::unique_ptr<ks::PinHandle> pin;
    std::vector<std::uint8_t> stream;
  };

  // Tunes the second receiver of the board plugged last to `multiplex` and runs its pin.
  void TuneSecondReceiver(const sim::Multiplex& multiplex, Receiving* receiving) {
    // A dual board has the second receiver's pair only.
    EXPECT_EQ(Interfaces(ks::KSCATEGORY_BDA_RECEIVER_COMPONENT).size(), 1u);
    receiving->tuner = Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTunerSecondReceiverReferenceGuid);
    receiving->receiver = Open(ks::KSCATEGORY_BDA_RECEIVER_COMPONENT, kReceiver3ReferenceGuid);
    ASSERT_NE(receiving->tuner, nullptr);
    ASSERT_NE(receiving->receiver, nullptr);
    ASSERT_EQ(Tune(*receiving->tuner, multiplex.frequency, std::nullopt, multiplex.bandwidth_mhz),
              STATUS_SUCCESS);
    ASSERT_EQ(Locked(*receiving->tuner), 1u) << multiplex.name;
    ASSERT_NO_FATAL_FAILURE(StartCapture(*receiving->receiver, 20, &receiving->pin));
  }
};

TEST_F(SecondReceiverTest, TwoDualBoardsRecordTwoMultiplexesAtOnce) {
  std::vector<sim::Multiplex> multiplexes;
  Receiving first;
  Receiving second;
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("dual-dvbt"));
  for (const sim::Multiplex& multiplex : air().multiplexes) {
    if (multiplex.delivery == sim::Delivery::kDvbT) multiplexes.push_back(multiplex);
  }
  ASSERT_GE(multiplexes.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(TuneSecondReceiver(multiplexes[0], &first));
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("dual-dvbt"));
  ASSERT_NO_FATAL_FAILURE(TuneSecondReceiver(multiplexes[1], &second));

  {
    // A system thread: its end is waited for in virtual time, where a join would hold the clock.
    SystemThread other([&] { second.stream = Capture(*second.pin, kFrames); });
    first.stream = Capture(*first.pin, kFrames);
    EXPECT_EQ(other.WaitForEnd(), STATUS_SUCCESS);
  }

  EXPECT_EQ(first.stream.size(), kFrames * std::size_t{kTransportFrameSize});
  EXPECT_EQ(second.stream.size(), kFrames * std::size_t{kTransportFrameSize});
  EXPECT_TRUE(CarriesGeneratedStream(first.stream, multiplexes[0]));
  EXPECT_TRUE(CarriesGeneratedStream(second.stream, multiplexes[1]));
  for (Receiving* receiving : {&first, &second}) {
    EXPECT_EQ(receiving->pin->SetState(ks::PinState::kStop), STATUS_SUCCESS);
    receiving->pin->Close();
    receiving->receiver->Close();
    receiving->tuner->Close();
  }
}

}  // namespace
}  // namespace tvb::testing

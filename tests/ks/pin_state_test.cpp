// Pin states: every change walks through the states in between, both ways, and the driver
// sees each step with the client state it will reach.
#include <string>
#include <vector>

#include "tests/ks/stream_fixture.h"

namespace tvb::ks {
namespace {

struct StateWalk {
  const char* name;
  PinState from;
  PinState to;
  std::vector<std::string> steps;
};

class PinStateWalkTest : public StreamTest, public testing::WithParamInterface<StateWalk> {};

// Connecting and the first walk also record events, so they are taken and dropped; only the walk
// from `walk.from` to `walk.to` is compared, and afterwards `GetState` must report the target.
TEST_P(PinStateWalkTest, GoesThroughEveryStateInBetween) {
  const StateWalk& walk = GetParam();
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(walk.from), STATUS_SUCCESS);
  TakeEvents();
  ASSERT_EQ(pin->SetState(walk.to), STATUS_SUCCESS);
  EXPECT_EQ(TakeEvents(), walk.steps);
  PinState state = PinState::kStop;
  ASSERT_EQ(pin->GetState(&state), STATUS_SUCCESS);
  EXPECT_EQ(state, walk.to);
}

// Each step reads "state <reached> from <left> client <target>". The walk runs stop, acquire,
// pause, run in either direction, one step per neighbour. SameState expects no events at all. The
// name generator turns `name` into the test name, so every name must be unique.
INSTANTIATE_TEST_SUITE_P(
    Walks, PinStateWalkTest,
    testing::Values(
        StateWalk{"StopToRun",
                  PinState::kStop,
                  PinState::kRun,
                  {"state acquire from stop client run", "state pause from acquire client run",
                   "state run from pause client run"}},
        StateWalk{"RunToStop",
                  PinState::kRun,
                  PinState::kStop,
                  {"state pause from run client stop", "state acquire from pause client stop",
                   "state stop from acquire client stop"}},
        StateWalk{
            "PauseToRun", PinState::kPause, PinState::kRun, {"state run from pause client run"}},
        StateWalk{"AcquireToStop",
                  PinState::kAcquire,
                  PinState::kStop,
                  {"state stop from acquire client stop"}},
        StateWalk{"SameState", PinState::kPause, PinState::kPause, {}}),
    [](const testing::TestParamInfo<StateWalk>& tested) { return std::string(tested.param.name); });

// `refuse_state` makes the driver refuse entering pause. The refused step still shows as an event,
// and "create" appears because no events were taken after connecting. The pin stays in acquire in
// both the client view and the driver-side object. `state` starts as kRun, so seeing kAcquire
// shows that `GetState` wrote it.
TEST_F(StreamTest, RefusedStepStopsTheWalkWhereItWas) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  stream_dummy::behaviour().refuse_state = PinState::kPause;
  EXPECT_EQ(pin->SetState(PinState::kRun), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"create", "state acquire from stop client run",
                                                    "state pause from acquire client run"}));
  PinState state = PinState::kRun;
  ASSERT_EQ(pin->GetState(&state), STATUS_SUCCESS);
  EXPECT_EQ(state, PinState::kAcquire);
  EXPECT_EQ(CapturePinObject()->device_state(), PinState::kAcquire);
}

// `Close` from run walks down to stop and then records "close". It succeeds even though the driver
// refuses the step into acquire, and the handle is dead afterwards.
TEST_F(StreamTest, ClosingARunningPinWalksItDownFirst) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  TakeEvents();
  // The driver refusing a step does not keep a closing pin up.
  stream_dummy::behaviour().refuse_state = PinState::kAcquire;
  EXPECT_EQ(pin->Close(), STATUS_SUCCESS);
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{"state pause from run client stop",
                                      "state acquire from pause client stop",
                                      "state stop from acquire client stop", "close"}));
  EXPECT_EQ(pin->SetState(PinState::kRun), STATUS_INVALID_HANDLE);
}

// In pause, a submitted buffer gives no frame. After run, the same queued buffer becomes a frame
// of 8192 bytes, the default frame size of `ConnectCapture`.
TEST_F(StreamTest, FramesAreHandedOutOnlyInRun) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kPause), STATUS_SUCCESS);
  SubmitBuffers(*pin, 1);
  EXPECT_EQ(Engine().AcquireFrame(), nullptr);
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  StreamPointer* frame = Engine().AcquireFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->data().size(), 8192u);
  Engine().CompleteFrame(0);
}

// Stopping the device while the pin runs with two buffers queued closes the pin last. Both buffers
// come back cancelled. `WaitCompleted` with no timeout then reports STATUS_NO_SUCH_DEVICE instead
// of blocking, and closing the handle still succeeds.
TEST_F(StreamTest, DeviceStopClosesOpenPins) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 2);
  TakeEvents();
  ASSERT_EQ(system_.StopDevice(device_id_), STATUS_SUCCESS);
  EXPECT_EQ(TakeEvents().back(), "close");
  EXPECT_EQ(pin->SetState(PinState::kRun), STATUS_NO_SUCH_DEVICE);
  // The buffers came back cancelled, and then the pin is gone.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Completed(*pin).status, STATUS_CANCELLED);
  StreamBuffer buffer;
  EXPECT_EQ(pin->WaitCompleted(std::nullopt, &buffer), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(pin->Close(), STATUS_SUCCESS);
}

}  // namespace
}  // namespace tvb::ks

// The caption sink stores the two caption bytes in a buffer of the closed-caption pin.
#include "streaming/caption_sink.h"

#include <gtest/gtest.h>

#include "tests/streaming/fake_frame_pin.h"

namespace tvb {
namespace {

// A buffer too small for the pair is completed empty, never overrun.
TEST(CaptionSinkTest, BufferTooSmallForThePairIsCompletedEmpty) {
  CaptionSink sink;
  FakeFramePin pin(PinKind::kClosedCaption, {});
  pin.QueueFrames(1, 1);
  sink.AttachPin(&pin);
  sink.Deliver(0x43, 0x44);
  ASSERT_EQ(pin.completed().size(), 1u);
  EXPECT_EQ(pin.completed()[0].data_used, 0u);
  EXPECT_TRUE(pin.GuardsIntact());
}

}  // namespace
}  // namespace tvb

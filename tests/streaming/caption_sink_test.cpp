// The caption sink stores the two caption bytes in a buffer of the closed-caption pin.
#include "streaming/caption_sink.h"

#include <gtest/gtest.h>

namespace tvb {
namespace {

TEST(CaptionSinkTest, WithoutPinDropsBytes) {
  CaptionSink sink;
  sink.Deliver(1, 2);
}

}  // namespace
}  // namespace tvb

// Driver tests on the shipped boards with the virtual encoder: the encoder stick plugged with
// its profile, and its encoder chip at hand.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/encoder_chip.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {

class EncoderStickTest : public DriverTest {
 protected:
  Board& AddEncoderStick() {
    Board& board = AddShipped("encoder-stick");
    chip_ = board.bridge->FitEncoder();
    return board;
  }
  Lines Matching(const Board& board, const std::string& prefix) {
    return board.bridge->trace().LinesStartingWith(prefix);
  }

  sim::EncoderChip* chip_ = nullptr;
};

}  // namespace tvb::testing

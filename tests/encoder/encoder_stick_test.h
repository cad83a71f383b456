// Driver tests on the shipped boards with the virtual encoder: the encoder stick plugged with
// its profile, and its encoder chip at hand.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/board_file.h"
#include "sim/encoder_chip.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {

class EncoderStickTest : public DriverTest {
 protected:
  Board& AddShipped(const char* name) {
    std::string error;
    const std::optional<sim::BoardFile> file = sim::BoardFile::Find(name, &error);
    EXPECT_TRUE(file) << error;
    Board& board = AddBoard(file->board);
    EXPECT_EQ(file->ImportProfile(Registry::System(), board.driver_key, &error), STATUS_SUCCESS)
        << error;
    return board;
  }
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

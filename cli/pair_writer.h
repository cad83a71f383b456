// Writes caption byte pairs as they arrived, two bytes each, parity bits included.
#pragma once

#include "cli/caption_writer.h"

namespace tvb::cli {

class PairWriter : public CaptionWriter {
 public:
  explicit PairWriter(std::ostream& out) : out_(out) {}

  bool Write(std::uint64_t frame, Pair pair) override;
  bool Finish() override;

 private:
  std::ostream& out_;
};

}  // namespace tvb::cli

// Writes caption pairs as a Scenarist SCC file, the caption format broadcast tools exchange:
// the line "Scenarist_SCC V1.0", then for each run of pairs in consecutive frames a blank
// line and a line of the run's first frame as a 29.97 drop-frame timecode (HH:MM:SS;FF), a
// tab and the pairs as four-digit hex words (parity bits included) separated by spaces.
// Null pairs (80 80) are filler and are left out: they end a run.
#pragma once

#include <optional>
#include <string>

#include "cli/caption_writer.h"

namespace tvb::cli {

class SccWriter : public CaptionWriter {
 public:
  static constexpr Pair kNull = {0x80, 0x80};

  // The header is written at once.
  explicit SccWriter(std::ostream& out);

  bool Write(std::uint64_t frame, Pair pair) override;
  bool Finish() override;

  // The drop-frame timecode of frame `frame` at 29.97 frames per second: frame labels 0 and
  // 1 are skipped at the start of every minute except every tenth, which keeps the labels
  // on the clock.
  static std::string Timecode(std::uint64_t frame);

 private:
  std::ostream& out_;
  // The frame that continues the open run; none while no run is open.
  std::optional<std::uint64_t> next_frame_;
  bool written_ = false;  // a run was started
};

}  // namespace tvb::cli

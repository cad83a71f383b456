// The capture's progress line on standard error (frames, drops, elapsed capture time),
// rewritten in place; quiet when standard error is not a terminal.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace tvb::cli {

class CaptureProgress {
 public:
  // `show` false keeps it quiet (see ForTerminal).
  CaptureProgress(std::ostream& out, bool show) : out_(out), show_(show) {}
  // Shown only when the process's standard error is a terminal.
  static bool ForTerminal();

  // `elapsed` in 100-ns units of capture time.
  void Update(std::uint64_t frames, std::uint64_t drops, std::int64_t elapsed);
  // Shows `line` in place of the last one.
  void Show(std::string_view line);
  // Ends the line.
  void Finish();

 private:
  std::ostream& out_;
  bool show_;
  bool written_ = false;
};

}  // namespace tvb::cli

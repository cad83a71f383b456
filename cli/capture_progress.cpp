// The progress line.
#include "cli/capture_progress.h"

#include <unistd.h>

#include <cstdio>

namespace tvb::cli {

// Checks the process's standard error descriptor, whatever stream the progress writes to.
bool CaptureProgress::ForTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

void CaptureProgress::Update(std::uint64_t frames, std::uint64_t drops, std::int64_t elapsed) {
  if (!show_) return;
  char line[96];
  // `elapsed` is in 100-ns units, so dividing by 1e7 gives seconds: 25,000,000 shows as "2.5 s".
  std::snprintf(line, sizeof line, "frames %llu  drops %llu  elapsed %.1f s",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(drops),
                static_cast<double>(elapsed) / 1e7);
  Show(line);
}

void CaptureProgress::Show(std::string_view line) {
  if (!show_) return;
  // The carriage return moves back to the line's start, so each line is written over the last one.
  out_ << '\r' << line << std::flush;
  written_ = true;
}

void CaptureProgress::Finish() {
  // A newline is written only if a line was shown; resetting `written_` makes a second Finish
  // write nothing.
  if (written_) out_ << '\n' << std::flush;
  written_ = false;
}

}  // namespace tvb::cli

// Turns Ctrl-C (SIGINT) into a request to end the capture, so that it stops its pins and
// finalises its files instead of dying mid-write. The previous handler comes back with the
// guard's end.
#pragma once

#include <csignal>

namespace tvb::cli {

class InterruptGuard {
 public:
  InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard();

  // Whether SIGINT came since the guard was made.
  static bool Requested();

 private:
  static void Handle(int signal);

  void (*previous_)(int) = SIG_DFL;
};

}  // namespace tvb::cli

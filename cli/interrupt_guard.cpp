// The SIGINT handler of a capture.
#include "cli/interrupt_guard.h"

namespace tvb::cli {

namespace {

volatile std::sig_atomic_t requested = 0;

}  // namespace

InterruptGuard::InterruptGuard() {
  // Cleared before the handler goes in, so a SIGINT caught under an earlier guard does not end
  // this capture.
  requested = 0;
  previous_ = std::signal(SIGINT, &InterruptGuard::Handle);
}

InterruptGuard::~InterruptGuard() {
  // std::signal returns SIG_ERR when installing failed; the default action is put back then,
  // instead of passing SIG_ERR on.
  std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
}

bool InterruptGuard::Requested() {
  return requested != 0;
}

void InterruptGuard::Handle(int) {
  requested = 1;
}

}  // namespace tvb::cli

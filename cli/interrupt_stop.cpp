#include "cli/interrupt_stop.h"

#include <csignal>

namespace furnace_cli {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");

extern "C" void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

void StopOnInterrupt() {
  // A tool started with SIGINT ignored (a background job) keeps ignoring it.
  struct sigaction previous {};
  if (sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Back to the default after the first: a second Ctrl-C ends the tool.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

const std::atomic<bool>& InterruptStop() { return interrupted; }

}  // namespace furnace_cli

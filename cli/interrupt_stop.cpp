#include "cli/interrupt_stop.h"

#include <csignal>

namespace furnace_cli {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> first_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "stored from a signal handler");

extern "C" void OnInterrupt(int signal_number) {
  int none = 0;
  first_signal.compare_exchange_strong(none, signal_number);
  interrupted.store(true);
}

void StopOn(int signal_number) {
  // A signal ignored when the tool started stays ignored.
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Back to the default after the first: a second one ends the tool.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void StopOnInterrupt() {
  StopOn(SIGINT);
  StopOn(SIGTERM);
  StopOn(SIGHUP);
}

const std::atomic<bool>& InterruptStop() { return interrupted; }

int InterruptedStatus() {
  const int signal_number = first_signal.load();
  return 128 + (signal_number != 0 ? signal_number : SIGINT);
}

}  // namespace furnace_cli

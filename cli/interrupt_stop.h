#pragma once
// Ctrl-C (SIGINT) as a request to stop the run at its next step. The first
// SIGINT only sets the flag; a second one ends the tool at once, as usual.

#include <atomic>

namespace furnace_cli {

// Installs the handler, unless SIGINT was ignored when the tool started; the
// flag it sets is InterruptStop().
void StopOnInterrupt();
// True once SIGINT has arrived. Lock-free, so the handler may set it.
const std::atomic<bool>& InterruptStop();

// The exit status of a tool ended by SIGINT (128 + the signal's number).
inline constexpr int kInterruptedStatus = 130;

}  // namespace furnace_cli

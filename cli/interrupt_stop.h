#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP as a request to stop the run at its
// next step, keeping the lines so far. The first such signal only sets the
// flag; a second one of the same kind ends the tool at once, as usual.

#include <atomic>

namespace furnace_cli {

// Installs the handler for SIGINT, SIGTERM and SIGHUP, each unless it was
// ignored when the tool started (a background job, nohup); the flag they set
// is InterruptStop().
void StopOnInterrupt();
// True once one of the signals has arrived. Lock-free, so the handler may
// set it.
const std::atomic<bool>& InterruptStop();

// The exit status of a tool stopped by one of the signals: 128 + the number
// of the first that arrived (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
int InterruptedStatus();

}  // namespace furnace_cli

#pragma once
// Any exception that ends a run, as the run error the caller shows.

#include <exception>

#include "engine/numbers/run_error.h"

namespace furnace {

// The RunError of `failure`: a RunFailure's own error; "Out of memory" for
// std::bad_alloc; a stopped error (kRunStopped, `stopped`) for a cancelled
// section; "Internal error: WHAT" for any other std::exception and
// "Internal error" for anything else. Never throws, so nothing leaves a
// thread of the run. Example: std::runtime_error("disk") ->
// "Internal error: disk".
RunError ErrorOf(const std::exception_ptr& failure) noexcept;

// The error of a run stopped on request, after step `step` of section
// `section` (0, 0 when not known or before any section).
RunError StoppedError(int section = 0, int step = 0);

}  // namespace furnace

/*
 * Rethrows a captured exception to sort it by type into a RunError value, with the handlers for
 * specific types ahead of the std::exception one that would also match them.
 */
#include "engine/run/error_of_exception.h"

#include <new>
#include <string>

#include "engine/model/section_run.h"

namespace furnace {

RunError ErrorOf(const std::exception_ptr& failure) noexcept {
  try {
    // Building an error copies strings and can itself throw; the outer try catches that, because
    // an exception leaving a noexcept function ends the program.
    try {
      std::rethrow_exception(failure);
    } catch (const RunFailure& f) {
      return f.error();
    } catch (const std::bad_alloc&) {
      return RunError{"Out of memory"};
    } catch (const SectionCancelled& cancelled) {
      return StoppedError(cancelled.section, cancelled.step);
    } catch (const std::exception& e) {
      return RunError{std::string("Internal error: ") + e.what()};
    } catch (...) {
      return RunError{"Internal error"};
    }
  } catch (...) {
    // Copying the message itself ran out of memory; this short text needs no
    // allocation.
    return RunError{"Out of memory"};
  }
}

RunError StoppedError(int section, int step) {
  RunError stopped{kRunStopped, std::nullopt, true};
  stopped.section = section;
  stopped.step = step;
  return stopped;
}

}  // namespace furnace

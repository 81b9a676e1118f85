#pragma once
// A one-line progress of a run on standard error, when that is a terminal:
// the section being appended, the lines so far and the elapsed time,
// overwritten in place about four times a second once the run has lasted a
// second, and cleared when the run ends. Example:
//   "furnace-cli: section 12/42, 1234567 lines, 0:05"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "engine/run/section_computation.h"

namespace furnace_cli {

class RunProgress : public furnace::RunObserver {
 public:
  // Shows nothing when `enabled` is false or standard error is no terminal.
  explicit RunProgress(bool enabled);
  // Clears the line if it was shown.
  ~RunProgress() override;
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  void SectionStarted(int section) override { section_.store(section); }
  // One more line was written (any thread).
  void LineWritten() { lines_.fetch_add(1, std::memory_order_relaxed); }
  // Clears the progress line before standard output writes to the same
  // terminal; the next tick draws it again.
  void BeforeOutput();
  // True when the line is drawn on standard output's terminal as well.
  bool SharesTerminalWithOutput() const { return shares_terminal_; }

  // The text of the line, for section n, the lines and the elapsed seconds.
  static std::string Text(int section, std::size_t lines, long long seconds);

 private:
  void Tick();
  void Clear();  // with mutex_ held

  std::atomic<int> section_{0};
  std::atomic<std::size_t> lines_{0};
  bool shares_terminal_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::thread ticker_;
};

}  // namespace furnace_cli

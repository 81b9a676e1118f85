/*
 * Draws the progress line from a ticker thread that wakes every 250 ms and reads two atomic
 * counters. The mutex guards done_ and shown_ and keeps a draw and a clear from mixing on the
 * terminal. When the line is disabled or standard error is no terminal, no thread starts, and
 * BeforeOutput and the destructor return at once.
 */
#include "cli/run_progress.h"

#include <unistd.h>

#include <cstdio>

namespace furnace_cli {
namespace {

constexpr auto kShowAfter = std::chrono::seconds(1);
constexpr auto kTick = std::chrono::milliseconds(250);

void WriteToStandardError(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take just a part of the text, so the loop goes on from the first byte not yet
    // written.
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;  // nothing more to do for a progress line
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

RunProgress::RunProgress(bool enabled) : start_(std::chrono::steady_clock::now()) {
  if (!enabled || !::isatty(STDERR_FILENO)) return;
  shares_terminal_ = ::isatty(STDOUT_FILENO);
  ticker_ = std::thread([this] { Tick(); });
}

RunProgress::~RunProgress() {
  if (!ticker_.joinable()) return;
  {
    // done_ changes under the mutex, so the ticker cannot miss it between its test and its sleep.
    // The lock must be gone before join, because Tick needs it to wake and return.
    std::lock_guard lock(mutex_);
    done_ = true;
    Clear();
  }
  wake_.notify_all();
  ticker_.join();
}

void RunProgress::Tick() {
  std::unique_lock lock(mutex_);
  // wait_for gives false on a timeout, which leads to a draw, and true once done_ is set, which
  // ends the loop. The mutex is free during the wait.
  while (!wake_.wait_for(lock, kTick, [this] { return done_; })) {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (elapsed < kShowAfter) continue;
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // "\r" back to the line's start, the text, and "\033[K" erases what an
    // earlier, longer text left.
    WriteToStandardError("\r" + Text(section_.load(), lines_.load(), seconds) + "\033[K");
    shown_ = true;
  }
}

void RunProgress::BeforeOutput() {
  if (!ticker_.joinable()) return;
  std::lock_guard lock(mutex_);
  Clear();
}

void RunProgress::Clear() {
  if (!shown_) return;
  WriteToStandardError("\r\033[K");
  shown_ = false;
}

std::string RunProgress::Text(int section, std::size_t lines, long long seconds) {
  char text[128];
  // 65 seconds give "1:05"; section 0, the value before a section has started, is shown as 1.
  std::snprintf(text, sizeof text, "furnace-cli: section %d/%d, %zu lines, %lld:%02lld",
                section < 1 ? 1 : section, furnace::kSectionCount, lines, seconds / 60,
                seconds % 60);
  return text;
}

}  // namespace furnace_cli

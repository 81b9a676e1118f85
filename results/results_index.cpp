/*
 * Parses list lines into fixed-size blocks of numbers and maps between lines and runs. Extend
 * parses first, on several threads when there are enough lines, each writing only its own span;
 * event numbers follow in a single pass on the calling thread, since each may depend on the line
 * before. Lines already taken in are not numbered again, so run starts have to be set before the
 * Extend that covers them.
 */
#include "results/results_index.h"

#include <algorithm>
#include <thread>

#include "results/report_line_fields.h"

namespace furnace {

void ResultsIndex::SetRunStarts(std::vector<std::size_t> run_starts) {
  if (run_starts.empty() || run_starts.front() != 0) run_starts.insert(run_starts.begin(), 0);
  starts_ = std::move(run_starts);
}

void ResultsIndex::Extend(std::size_t count, const LineAt& line, int threads) {
  if (count <= count_) return;
  const std::size_t first = count_;
  // All blocks exist before a thread starts, so blocks_ is not reallocated while the threads write
  // through At().
  while (blocks_.size() * kBlockLines < count)
    blocks_.push_back(std::make_unique<IndexedLine[]>(kBlockLines));

  const std::size_t lines = count - first;
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Threads only pay for themselves on many lines.
  const std::size_t workers =
      std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(1, lines / 20000));
  auto parse = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      IndexedLine& out = At(i);
      if (const auto fields = ParseReportLine(line(i))) {
        out.source = fields->source;
        out.time = fields->time;
        out.section = static_cast<std::uint8_t>(fields->section);
      } else {
        out = IndexedLine{};
      }
    }
  };
  if (workers <= 1) {
    parse(first, count);
  } else {
    std::vector<std::thread> pool;
    // Rounded up so that the shares cover all lines: 100001 lines on 4 workers give shares of
    // 25001, the last cut to 24998.
    const std::size_t share = (lines + workers - 1) / workers;
    for (std::size_t w = 0; w < workers; ++w) {
      const std::size_t begin = first + w * share;
      const std::size_t end = std::min(count, begin + share);
      if (begin < end) pool.emplace_back(parse, begin, end);
    }
    for (std::thread& t : pool) t.join();
  }

  // The place of each line among its run's lines of its section: one more
  // than the line before when that is of the same run and section.
  auto next_start = std::upper_bound(starts_.begin(), starts_.end(), first);
  for (std::size_t i = first; i < count; ++i) {
    bool run_begins = false;
    while (next_start != starts_.end() && *next_start <= i) {
      run_begins = run_begins || *next_start == i;
      ++next_start;
    }
    IndexedLine& out = At(i);
    const bool continues = i > 0 && !run_begins && (*this)[i - 1].section == out.section;
    out.event = continues ? (*this)[i - 1].event + 1 : 1;
  }
  count_ = count;
}

int ResultsIndex::RunCount() const { return static_cast<int>(starts_.size()); }

int ResultsIndex::RunOf(std::size_t i) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin());
}

std::pair<std::size_t, std::size_t> ResultsIndex::RunLines(int run) const {
  const auto r = static_cast<std::size_t>(run - 1);
  // Both ends are cut to count_, so a run marked beyond the lines read so far comes out empty.
  const std::size_t begin = std::min(starts_[r], count_);
  const std::size_t end = r + 1 < starts_.size() ? std::min(starts_[r + 1], count_) : count_;
  return {begin, end};
}

std::size_t ResultsIndex::AllocatedBytes() const {
  return blocks_.size() * kBlockLines * sizeof(IndexedLine) +
         blocks_.capacity() * sizeof(blocks_[0]) + starts_.capacity() * sizeof(std::size_t);
}

}  // namespace furnace

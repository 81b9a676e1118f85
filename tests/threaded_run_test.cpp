// The threaded run's bounded lines: the held lines of sections computed ahead
// stay within their budget, and a run under a small budget gives the lines
// and the error of the run in order.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/model/section_observer.h"
#include "engine/model/section_state.h"
#include "engine/run/held_lines.h"
#include "engine/run/section_computation.h"
#include "tests/line_collector.h"
#include "tests/small_run.h"

namespace furnace {

inline void PrintTo(const RunError& e, std::ostream* os) { *os << '"' << e.message << '"'; }

namespace {

constexpr auto kNoWait = std::chrono::milliseconds(0);
constexpr auto kLongWait = std::chrono::milliseconds(10000);

// Lines of 42 bytes count 50 with their end.
std::string LineNumber(int i) {
  std::string line = "line " + std::to_string(i);
  line.resize(42, '.');
  return line;
}

// Takes every line of `section` until it has finished.
std::vector<std::string> TakeAll(HeldLines& held, int section) {
  std::vector<std::string> lines;
  HeldLines::Batch batch;
  for (bool finished = false; !finished;) {
    finished = held.Take(section, batch, kLongWait);
    for (std::size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch.Line(i));
  }
  return lines;
}

void WaitUntil(const std::atomic<int>& value, int wanted) {
  while (value.load() != wanted) std::this_thread::yield();
}

TEST(HeldLines, ALaterSectionWaitsAtTheBudgetUntilItIsAppended) {
  // Budget 400: later sections share 300 bytes, six lines.
  HeldLines held(2, 400);
  held.BeginAppending(0);
  const std::atomic<bool> not_cancelled{false};
  std::atomic<int> holding{0};
  std::thread computing([&] {
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(held.Hold(1, LineNumber(i), not_cancelled));
      ++holding;
    }
    held.Finish(1);
  });
  WaitUntil(holding, 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(holding.load(), 6);
  EXPECT_EQ(held.Peak(), 300u);
  held.Finish(0);
  EXPECT_TRUE(TakeAll(held, 0).empty());
  held.BeginAppending(1);
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(LineNumber(i));
  EXPECT_EQ(TakeAll(held, 1), expected);
  computing.join();
  EXPECT_LE(held.Peak(), 400u);
}

TEST(HeldLines, AWaitEndsWhenItsSectionIsCancelledOrTheRunCloses) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "cancelled");
    HeldLines held(3, 400);
    held.BeginAppending(0);
    std::atomic<bool> cancelled{false};
    std::atomic<int> holding{0};
    std::atomic<bool> last_held{true};
    std::thread computing([&] {
      while (held.Hold(2, LineNumber(holding.load()), cancelled)) ++holding;
      last_held = false;
    });
    WaitUntil(holding, 6);
    if (close) {
      held.Close();
    } else {
      cancelled = true;
      held.Wake(2);
    }
    computing.join();
    EXPECT_FALSE(last_held.load());
    EXPECT_EQ(holding.load(), 6);
  }
}

TEST(HeldLines, ALineLongerThanTheBudgetPassesAloneWhenItsSectionIsAppended) {
  HeldLines held(1, 16);
  held.BeginAppending(0);
  const std::atomic<bool> not_cancelled{false};
  const std::string long_line(100, 'x');
  EXPECT_TRUE(held.Hold(0, long_line, not_cancelled));
  HeldLines::Batch batch;
  EXPECT_FALSE(held.Take(0, batch, kNoWait));
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch.Line(0), long_line);
}

// A few sections of the default texts (184 lines in all sections), whose
// A batch gives back every line as it was held, in blocks or not: empty
// lines, lines that fill a block's end, lines longer than a block; in order,
// out of order, and again after it was cleared for reuse.
TEST(HeldLines, ABatchKeepsEveryLineWhateverItsLength) {
  std::vector<std::string> lines = {"", std::string(HeldLines::Batch::kBlockBytes + 5, 'x'), "a"};
  for (int i = 0; i < 3000; ++i) lines.push_back(LineNumber(i).substr(0, i % 60));
  lines.push_back(std::string(3 * HeldLines::Batch::kBlockBytes, 'y'));
  lines.push_back("last");
  HeldLines::Batch batch;
  for (int round = 0; round < 2; ++round) {
    batch.clear();
    for (const std::string& line : lines) batch.Append(line);
    ASSERT_EQ(batch.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(batch.Line(i), lines[i]) << i;
    EXPECT_EQ(batch.Line(2), "a");
    EXPECT_EQ(batch.Line(lines.size() - 1), "last");
    EXPECT_EQ(batch.Line(0), "");
  }
}

// later sections finish long before the first is appended when threads
// compute them: under a budget of a dozen lines, or of less than one, the
// threaded run appends what the run in order appends, and holds no more than
// the budget (or one line).
TEST(ThreadedRun, UnderASmallLineBudgetTheLinesAreThoseOfTheRunInOrder) {
  FieldTextTable texts;
  for (int n = 13; n <= kSectionCount; ++n) texts.SetSectionText(n, SectionField::PointCount, "0");
  FieldTextTable failing = texts;
  failing.SetSectionText(11, SectionField::SegmentLength, "-1");
  for (const FieldTextTable* t : {&texts, &failing}) {
    SCOPED_TRACE(t == &texts ? "ends normally" : "section 11 fails");
    SectionComputation in_order;
    LineCollector expected;
    const std::optional<RunError> expected_error =
        in_order.RunAllSections(*t, expected, {',', EngineKind::Fast, 1});
    ASSERT_GT(expected.lines.size(), 30u);
    for (const std::size_t budget : {std::size_t{1024}, std::size_t{16}}) {
      SCOPED_TRACE(budget);
      SectionComputation threaded;
      LineCollector got;
      RunOptions options{',', EngineKind::Fast, 4};
      options.line_budget = budget;
      EXPECT_EQ(threaded.RunAllSections(*t, got, options), expected_error);
      EXPECT_EQ(got.lines, expected.lines);
      EXPECT_EQ(threaded.ModeIndex(), in_order.ModeIndex());
      std::size_t longest = 0;
      for (const std::string& line : expected.lines) longest = std::max(longest, line.size());
      EXPECT_LE(threaded.PeakHeldLineBytes(), std::max(budget, longest + sizeof(std::size_t)));
    }
  }
}

// A worker that runs out of memory does not end the run: the commit computes
// its section again and appends what the worker had not handed over.
TEST(ThreadedRun, AWorkerOutOfMemoryLeavesItsSectionToTheCommit) {
  class OnlyTheCallerHasMemory : public SectionObserver, public RunObserver {
   public:
    void StepCompleted(const SectionState&, int t) override {
      ++steps;
      if (t == kStepCount && std::this_thread::get_id() != caller) throw std::bad_alloc();
    }
    // Section 1 is left to a worker: the commit waits until one has begun it.
    void SectionStarted(int section) override {
      if (section == 1) WaitUntilPositive(steps);
    }
    static void WaitUntilPositive(const std::atomic<int>& value) {
      while (value.load() == 0) std::this_thread::yield();
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> steps{0};
  };
  const FieldTextTable texts = SmallRun();
  SectionComputation in_order;
  LineCollector expected;
  ASSERT_EQ(in_order.RunAllSections(texts, expected, {',', EngineKind::Fast, 1}), std::nullopt);
  ASSERT_FALSE(expected.lines.empty());

  SectionComputation threaded;
  LineCollector got;
  OnlyTheCallerHasMemory observer;
  RunOptions options{',', EngineKind::Fast, 3};
  options.observer = &observer;
  options.observed_section = 1;
  options.section_observer = &observer;
  EXPECT_EQ(threaded.RunAllSections(texts, got, options), std::nullopt);
  EXPECT_EQ(got.lines, expected.lines);
  EXPECT_EQ(threaded.ModeIndex(), in_order.ModeIndex());
  EXPECT_EQ(observer.steps.load(), 2 * kStepCount);  // the worker's steps, then the commit's
}

// The threads of the process, counted in /proc/self/task.
int ThreadsNow() {
  int threads = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++threads;
    closedir(dir);
  }
  return threads;
}

// The most threads the process had while the run went from one section to
// the next (seen on the calling thread, before each section's lines).
class ThreadCount : public RunObserver {
 public:
  void SectionStarted(int) override { most = std::max(most, ThreadsNow()); }
  int most = 0;
};

// Threads come only for work: a run without points starts none, a run with
// one small section one worker, and a section with many points gets the
// threads left over for its heavy steps, with the lines of one thread. The
// computation keeps its threads for its next run, which starts no more,
// and they end with it.
TEST(ThreadedRun, ThreadsAreStartedOnlyForSectionsWithPoints) {
  // A tool's own thread may start with the first thread of the process
  // (ThreadSanitizer's does): the count is taken after one has come and gone.
  std::thread([] {}).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int before = ThreadsNow();
  ASSERT_GE(before, 1);
  FieldTextTable empty;
  for (int n = 1; n <= kSectionCount; ++n) empty.SetSectionText(n, SectionField::PointCount, "0");
  FieldTextTable heavy = empty;
  heavy.SetSectionText(1, SectionField::PointCount, "24");
  struct Case {
    const char* name;
    FieldTextTable texts;
    int most_threads;
  };
  for (const Case& c : {Case{"no points", empty, before}, Case{"one small section", SmallRun(), before + 1},
                        Case{"one heavy section", heavy, before + 6}}) {
    SCOPED_TRACE(c.name);
    SectionComputation in_order;
    LineCollector expected;
    ASSERT_EQ(in_order.RunAllSections(c.texts, expected, {',', EngineKind::Fast, 1}), std::nullopt);
    {
      SectionComputation threaded;
      LineCollector got;
      ThreadCount count;
      RunOptions options{',', EngineKind::Fast, 6};
      options.observer = &count;
      EXPECT_EQ(threaded.RunAllSections(c.texts, got, options), std::nullopt);
      EXPECT_EQ(got.lines, expected.lines);
      if (c.most_threads == before + 6)
        EXPECT_GT(count.most, before + 1);  // the heavy steps asked for the threads left over
      else
        EXPECT_EQ(count.most, c.most_threads);
      const int kept = ThreadsNow();
      LineCollector again;
      EXPECT_EQ(threaded.RunAllSections(c.texts, again, options), std::nullopt);
      EXPECT_EQ(again.lines, expected.lines);
      EXPECT_EQ(ThreadsNow(), kept);
    }
    // A joined thread leaves the list a moment after it has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadsNow() > before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(ThreadsNow(), before);
  }
}

}  // namespace
}  // namespace furnace

// The shared work of a step: every chunk runs exactly once whoever takes
// it, with several callers at once, and a helper starts each chunk with
// clear x87 flags; work offered alongside the caller's own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/fast/point_work.h"
#include "engine/numbers/x87.h"

namespace furnace {
namespace {

// `count` threads lent to `work` until it is closed.
class Helpers {
 public:
  Helpers(PointWork& work, int count) : work_(work) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        x87::UseEngineSettings();
        work_.Help();
      });
  }
  ~Helpers() {
    work_.Close();
    threads_.clear();  // joins
  }

 private:
  PointWork& work_;
  std::vector<std::jthread> threads_;
};

// Runs jobs of 1 to 40 chunks; each chunk must have run once when Run
// returns.
void RunJobs(PointWork& work, int jobs) {
  std::vector<std::atomic<int>> runs(40);
  for (int job = 0; job < jobs; ++job) {
    const int count = 1 + job % 40;
    for (auto& r : runs) r.store(0);
    work.Run(count, [&](int i) { runs[i].fetch_add(1); });
    for (int i = 0; i < 40; ++i) ASSERT_EQ(runs[i].load(), i < count ? 1 : 0) << "job " << job << " chunk " << i;
  }
}

TEST(PointWork, EveryChunkRunsOnceWithOrWithoutHelpers) {
  for (const int helpers : {0, 1, 5}) {
    SCOPED_TRACE(helpers);
    PointWork work;
    Helpers lent(work, helpers);
    RunJobs(work, 400);
  }
}

TEST(PointWork, TwoCallersShareTheHelpers) {
  PointWork work;
  Helpers lent(work, 3);
  std::jthread other([&] { RunJobs(work, 400); });
  RunJobs(work, 400);
}

TEST(PointWork, AHelperStartsEachChunkWithClearFlags) {
  PointWork work;
  Helpers lent(work, 3);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> flagged_at_start{0};
  std::atomic<int> on_helpers{0};
  while (!work.HasHelpers()) std::this_thread::yield();
  for (int job = 0; job < 200; ++job) {
    work.Run(16, [&](int) {
      if (std::this_thread::get_id() != caller) {
        on_helpers.fetch_add(1);
        if (x87::ErrorFlagged()) flagged_at_start.fetch_add(1);
      }
      // Long enough for the helpers to take chunks too.
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
      while (std::chrono::steady_clock::now() < until) {
      }
      // Leaves the division-by-zero flag raised for whatever runs next here.
      volatile long double zero = 0;
      volatile long double quotient = 1.0L / zero;
      (void)quotient;
    });
  }
  x87::ClearFlags();
  EXPECT_GT(on_helpers.load(), 0);
  EXPECT_EQ(flagged_at_start.load(), 0);
}

// Work offered while the caller goes on with its own: the helpers that come
// run their chunks beside it, as long as it asks them to; the chunks no
// helper took run afterwards; what the caller's own work throws comes out
// once every chunk has finished.
TEST(PointWork, WorkAlongsideTheCallersOwnEndsWithItAndKeepsWhatItThrew) {
  for (const int helpers : {0, 3}) {
    for (const bool throws : {false, true}) {
      SCOPED_TRACE(testing::Message() << helpers << " helpers, " << (throws ? "throws" : "returns"));
      PointWork work;
      Helpers lent(work, helpers);
      while (work.Helpers() < helpers) std::this_thread::yield();
      std::atomic<bool> done{false};
      std::atomic<int> beside{0};  // chunks that ran while the caller's work did
      std::vector<std::atomic<int>> runs(helpers + 1);
      const auto own = [&] {
        // The helpers' chunks begin while this runs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (beside.load() < helpers && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        done.store(true);
        if (throws) throw std::runtime_error("own work failed");
      };
      const auto chunk = [&](int i) {
        runs[i].fetch_add(1);
        if (!done.load()) beside.fetch_add(1);
        while (!done.load()) std::this_thread::yield();
      };
      if (throws) {
        EXPECT_THROW(work.RunAlongside(helpers + 1, chunk, own), std::runtime_error);
      } else {
        work.RunAlongside(helpers + 1, chunk, own);
      }
      EXPECT_EQ(beside.load(), helpers);
      for (int i = 0; i <= helpers; ++i) EXPECT_EQ(runs[i].load(), 1) << "chunk " << i;
    }
  }
}

}  // namespace
}  // namespace furnace

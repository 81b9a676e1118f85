// The fast evaluation against the literal one: identical state, lines and
// errors, over a table of chosen constants and random ones from a fixed seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <random>
#include <sstream>
#include <string>
#include <latch>
#include <thread>
#include <vector>

#include "engine/fast/cache_array.h"
#include "engine/fast/factor_store.h"
#include "engine/fast/fast_section_steps.h"
#include "engine/fast/point_work.h"
#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "engine/model/section_setup.h"
#include "engine/model/section_steps.h"
#include "engine/numbers/x87.h"
#include "tests/line_collector.h"

namespace furnace {
namespace {

struct SectionCase {
  std::int32_t S, K;
  double A;
  std::int32_t D;
  double L, T;
  std::int32_t mode_index = 0;  // what earlier runs left
};

std::string Describe(const SectionCase& c) {
  std::ostringstream o;
  o.precision(17);
  o << "S=" << c.S << " K=" << c.K << " A=" << c.A << " D=" << c.D << " L=" << c.L
    << " T=" << c.T << " ModeIndex=" << c.mode_index;
  return o.str();
}

struct Outcome {
  SectionState state;
  LineCollector lines;
  std::optional<std::string> error;
  int steps_replayed = 0, steps_summed_again = 0;  // by the fast evaluation
  StrategySteps steps;  // the strategies the fast evaluation took
  LaneAdds lanes = LaneAdds::X87;  // the adds it summed term rows by
  LaneAdds step_lanes = LaneAdds::X87;  // the lanes by steps it started with
  long long steps_by_lanes = 0;  // and the steps they formed
};

enum class Engine { Literal, Fast };

// Helper threads that a section's steps share their points out to.
class Helpers {
 public:
  explicit Helpers(int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        x87::UseEngineSettings();
        work.Help();
      });
  }
  ~Helpers() { work.Close(); }
  PointWork work;

 private:
  std::vector<std::jthread> threads_;
};

// How the fast evaluation runs: on helpers or alone, within a budget or
// not, and with its limits as set.
struct FastOptions {
  PointWork* work = nullptr;
  CacheBudget* budget = nullptr;
  LaneAdds lanes = LaneAdds::EightLanes;
  std::size_t partial_sums = FastSectionSteps::kMaxPartialEntries;
  std::size_t cache_entries = FastSectionSteps::kMaxCacheEntries;
  int carry_from = 1;
  int carry_blocks = FastSectionSteps::kMinCarriedBlocks;
  int planted_base = 0, planted_switched = 0;  // PlantConditions
  StrategyChoice strategies = StrategyChoice::Automatic();
  FactorStore* store = nullptr;  // the c2 cache and term rows shared by geometry
  int planted_rows = 0, planted_terms = 0;  // PlantRowsCondition
  int held_rows = 0;                        // PlantHeldRows
  LaneAdds step_lanes = LaneAdds::EightLanes;  // AllowStepLanes
};

// What sees the steps of either evaluation, and the stop it may ask for.
struct Watch {
  SectionObserver* observer = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

void RunSection(const SectionCase& c, Engine engine, Outcome& out, const FastOptions& options = {},
                const Watch& watch = {}) {
  const GlobalConstants globals{c.S, c.K, c.A};
  const SectionConstants section{c.D, c.L, c.T};
  const SectionRun run{globals, section, 7, out.lines, ',', watch.cancel, watch.observer, options.work};
  out.state.ModeIndex = c.mode_index;
  x87::ClearFlags();
  try {
    SetUpSection(out.state, section);
    if (engine == Engine::Literal) {
      RunSectionSteps(out.state, run);
    } else {
      FastSectionSteps fast(options.budget, options.store);
      fast.PlantRowsCondition(options.planted_rows, options.planted_terms);
      fast.PlantHeldRows(options.held_rows);
      fast.AllowLaneAdds(options.lanes);
      fast.LimitPartialSums(options.partial_sums);
      fast.LimitCacheEntries(options.cache_entries);
      fast.CarrySumsFrom(options.carry_from, options.carry_blocks);
      fast.PlantConditions(options.planted_base, options.planted_switched);
      fast.ChooseStrategies(options.strategies);
      fast.AllowStepLanes(options.step_lanes);
      try {
        fast.Run(out.state, run);
      } catch (...) {
        out.steps_replayed = fast.StepsReplayed();
        out.steps = fast.Steps();
        out.lanes = fast.Lanes();
        throw;
      }
      out.steps = fast.Steps();
      out.lanes = fast.Lanes();
      out.step_lanes = fast.StepLanes();
      out.steps_by_lanes = fast.StepsByLanes();
      out.steps_replayed = fast.StepsReplayed();
      out.steps_summed_again = fast.StepsSummedAgain();
    }
  } catch (const RunFailure& f) {
    out.error = f.error().message;
  } catch (const SectionCancelled&) {
    out.error = "cancelled";
  } catch (const std::runtime_error& e) {
    out.error = e.what();
  }
  x87::ClearFlags();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every value the section leaves that the run reads, bit for bit (SeriesTerm
// is the literal evaluation's scratch for the term being added; nothing reads
// it, and the fast evaluation does not keep it).
void ExpectSameState(const SectionState& a, const SectionState& b, int D) {
  EXPECT_EQ(a.SwitchCount, b.SwitchCount);
  EXPECT_EQ(a.ModeIndex, b.ModeIndex);
  EXPECT_EQ(a.CurrentStep, b.CurrentStep);
  EXPECT_TRUE(SameBits(a.StepTime, b.StepTime));
  EXPECT_TRUE(SameBits(a.ReportSource, b.ReportSource));
  EXPECT_TRUE(SameBits(a.ReportTime, b.ReportTime));
  for (int e = 1; e <= std::min(a.SwitchCount, kMaxPoints); ++e) {
    ASSERT_TRUE(SameBits(a.SwitchTime[e], b.SwitchTime[e])) << "event " << e;
    ASSERT_EQ(a.SwitchPoint[e], b.SwitchPoint[e]) << "event " << e;
  }
  for (int j = 1; j <= D; ++j) {
    ASSERT_TRUE(SameBits(a.BaseField[j], b.BaseField[j])) << "point " << j;
    ASSERT_TRUE(SameBits(a.SwitchField[j], b.SwitchField[j])) << "point " << j;
    ASSERT_EQ(std::memcmp(a.HistoryRow(j), b.HistoryRow(j), sizeof(double) * (kStepCount + 1)), 0)
        << "history of point " << j;
  }
}

void ExpectSameSection(const SectionCase& c, PointWork* work = nullptr) {
  SCOPED_TRACE(Describe(c));
  auto literal = std::make_unique<Outcome>();
  auto fast = std::make_unique<Outcome>();
  RunSection(c, Engine::Literal, *literal);
  RunSection(c, Engine::Fast, *fast, {work});
  EXPECT_EQ(literal->error, fast->error);
  EXPECT_EQ(literal->lines.lines, fast->lines.lines);
  ExpectSameState(literal->state, fast->state, std::max(c.D, 0));
}

// The step after which the section first holds events (0: never).
class FirstEvents : public SectionObserver {
 public:
  void StepCompleted(const SectionState& state, int t) override {
    if (step == 0 && state.SwitchCount > 0) step = t;
  }
  int step = 0;
};

// Whether the preconditions of `strategy` hold for section c (on helpers for
// the shared blocks and the carried sums), given the step after which the
// literal run first held events and the step it ended in: then a run that
// forces the strategy must take it for some step.
bool Accepts(const SectionCase& c, SumStrategy strategy, int first_event_step, int last_step) {
  const long long D = c.D, K = c.K;
  const long long largest_step_time = static_cast<long long>(kStepCount - 1) * c.S;
  const bool never_wraps = largest_step_time <= 2147483647LL && largest_step_time >= -2147483648LL;
  // A step that forms switched sums without a fault in the literal run, in
  // a section whose factor tables fit.
  if (D < 1 || first_event_step == 0 || first_event_step >= last_step ||
      std::max(K, 0LL) * D > static_cast<long long>(FastSectionSteps::kMaxFactorEntries))
    return false;
  switch (strategy) {
    case SumStrategy::Literal:
      return false;  // forced separately
    case SumStrategy::StepRows:
      return true;
    case SumStrategy::SmallTable:
      return D <= FastSectionSteps::kSmallPoints && K >= 1 && c.S > 0 && never_wraps &&
             K * kStepCount * D * D <= static_cast<long long>(FastSectionSteps::kMaxSmallTableEntries);
    case SumStrategy::SharedBlocks:
      return D > FastSectionSteps::kBlockPoints;
    case SumStrategy::CarriedSums:
      return D > FastSectionSteps::kBlockPoints && K >= 1 && c.S > 0 && never_wraps &&
             (K * D + 8) * (kStepCount + 1) <= static_cast<long long>(FastSectionSteps::kMaxCacheEntries);
  }
  return false;
}

std::string DescribeSteps(const StrategySteps& steps) {
  std::ostringstream o;
  for (const SumStrategy s : kAllSumStrategies)
    if (steps[s] > 0) o << " " << NameOf(s) << " " << steps[s];
  return o.str();
}

// The fast evaluation as it chooses, then with each strategy forced that
// accepts the section (each shown by its counter to have been taken), and
// with the literal one forced: every time the literal state, lines and
// errors. Prints each run's strategy counters.
void ExpectSameSectionByEveryStrategy(const SectionCase& c, PointWork& work) {
  SCOPED_TRACE(Describe(c));
  auto literal = std::make_unique<Outcome>();
  FirstEvents first_events;
  RunSection(c, Engine::Literal, *literal, {}, {&first_events});
  std::ostringstream report;
  report << Describe(c) << "\n";
  const auto expect_literal_results = [&](const FastOptions& options, const char* name) {
    SCOPED_TRACE(name);
    auto fast = std::make_unique<Outcome>();
    RunSection(c, Engine::Fast, *fast, options);
    EXPECT_EQ(literal->error, fast->error);
    EXPECT_EQ(literal->lines.lines, fast->lines.lines);
    ExpectSameState(literal->state, fast->state, std::max(c.D, 0));
    report << "  " << name << ":" << DescribeSteps(fast->steps) << "\n";
    return fast->steps;
  };
  expect_literal_results({c.D > FastSectionSteps::kBlockPoints ? &work : nullptr}, "chosen");
  for (const SumStrategy strategy : kAllSumStrategies) {
    FastOptions options{&work};
    options.strategies = StrategyChoice::Only(strategy);
    if (strategy == SumStrategy::Literal) {
      expect_literal_results(options, NameOf(strategy));
    } else if (Accepts(c, strategy, first_events.step, literal->state.CurrentStep)) {
      const StrategySteps steps = expect_literal_results(options, NameOf(strategy));
      EXPECT_GT(steps[strategy], 0) << NameOf(strategy) << " was not taken";
    }
  }
  std::printf("%s", report.str().c_str());
}

// A room the system refuses to map is a std::bad_alloc the run turns into
// its error, not a null array written through, and the array stays usable:
// its values zero, 16 bytes past a cache line, every one of them writable,
// in the usual pages or in huge ones (a last part of 256 KB or more rounded
// to a whole huge page: 1.6 and 2.4 MB are, 128 bytes and 2.1 MB are not).
TEST(CacheArray, ARoomTheSystemRefusesIsBadAlloc) {
  for (const CachePages kind : {CachePages::kSmall, CachePages::kHuge}) {
    for (const std::size_t n : {std::size_t{16}, std::size_t{200000}, std::size_t{280000}, std::size_t{300000}}) {
      SCOPED_TRACE(testing::Message() << (kind == CachePages::kHuge ? "huge pages, " : "small pages, ") << n);
      CacheArray<double> values;
      EXPECT_THROW(values.reserve(std::size_t{1} << 58, kind), std::bad_alloc);
      EXPECT_EQ(values.capacity(), 0u);
      values.reserve(n, kind);
      ASSERT_GE(values.capacity(), n);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % 64, 16u);
      double* v = values.data();
      EXPECT_EQ(std::count(v, v + values.capacity(), 0.0), static_cast<std::ptrdiff_t>(values.capacity()));
      std::fill(v, v + values.capacity(), 1.5);
      EXPECT_EQ(v[values.capacity() - 1], 1.5);
    }
  }
}

// With no bytes for caches, or too few, the fast evaluation sums without its
// tables (or stops filling them part way), and with a full c2 cache it forms
// the rows of later elapsed times at each use: the same state, lines and
// errors, as it chooses and with the shared blocks or the carried sums
// forced (their factor rows, split or 80-bit where the decay is steep).
TEST(CacheBudget, AnyBudgetGivesTheLiteralResults) {
  const SectionCase cases[] = {
      {100, 4, 0.2, 5, 10, 0.3},    // a small section: no small table
      {100, 2, 0.2, 32, 10, 0.3},   // many points, shared out: no term rows
      {100, 4, 0.2, 13, 10, 0.3},   // two blocks
      {7, 3, 2.5, 13, 0.001, 0.3},  // two blocks, c2 values beyond a split
  };
  Helpers helpers(3);
  const StrategyChoice choices[] = {StrategyChoice::Automatic(), StrategyChoice::Only(SumStrategy::SharedBlocks),
                                    StrategyChoice::Only(SumStrategy::CarriedSums)};
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    auto literal = std::make_unique<Outcome>();
    RunSection(c, Engine::Literal, *literal);
    for (const StrategyChoice& choice : choices) {
      SCOPED_TRACE(choice.automatic ? "chosen" : NameOf(choice.forced));
      for (const std::size_t bytes : {std::size_t{0}, std::size_t{1} << 18, std::size_t{300} << 10, CacheBudget::kDefaultBytes}) {
        SCOPED_TRACE(bytes);
        CacheBudget budget(bytes);
        FastOptions options{c.D > 8 ? &helpers.work : nullptr, &budget};
        options.strategies = choice;
        if (bytes == CacheBudget::kDefaultBytes) options.cache_entries = 0;  // the c2 cache full at once
        auto fast = std::make_unique<Outcome>();
        RunSection(c, Engine::Fast, *fast, options);
        EXPECT_EQ(literal->error, fast->error);
        EXPECT_EQ(literal->lines.lines, fast->lines.lines);
        ExpectSameState(literal->state, fast->state, c.D);
      }
    }
  }
}

// The sums of term rows by each kind of adds, forced: the x87 alone (as on
// a processor without lanes), four lanes and eight, each shown to have been
// taken where the processor has it. Small sections of 5..8 points (one
// vector of eight, or two of four; exact ties and near-ties come in every
// run), a subnormal length (huge first terms), a steep decay (subnormal
// terms), whole rows with a narrower last block, and steps shared out to
// helpers.
TEST(LaneAdds, SameResultsByEveryKindOfAdds) {
  const SectionCase cases[] = {
      {100, 4, 0.2, 5, 10, 0.3},     {100, 8, 0.2, 7, 10, 0.05},  {100, 3, 0.2, 6, 1e-310, 0.3},
      {7, 3, 2.5, 8, 0.001, 0.3},    {100, 4, 0.2, 13, 10, 0.3},  {100, 2, 0.2, 32, 10, 0.3},
  };
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no lanes here";
  const bool has_eight = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                         __builtin_cpu_supports("avx512vl");
  if (!has_eight) std::printf("no eight-lane adds on this processor: four lanes instead\n");
  Helpers helpers(3);
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    auto literal = std::make_unique<Outcome>();
    RunSection(c, Engine::Literal, *literal);
    for (const LaneAdds lanes : {LaneAdds::X87, LaneAdds::FourLanes, LaneAdds::EightLanes}) {
      SCOPED_TRACE(static_cast<int>(lanes));
      FastOptions options{c.D > 16 ? &helpers.work : nullptr};
      options.lanes = lanes;
      auto fast = std::make_unique<Outcome>();
      RunSection(c, Engine::Fast, *fast, options);
      EXPECT_EQ(literal->error, fast->error);
      EXPECT_EQ(literal->lines.lines, fast->lines.lines);
      ExpectSameState(literal->state, fast->state, c.D);
      EXPECT_EQ(fast->lanes, lanes == LaneAdds::EightLanes && !has_eight ? LaneAdds::FourLanes : lanes);
    }
  }
}

// Lanes by steps forced to eight steps a vector, four, or refused, against
// the literal evaluation: D = 1..8 (exact ties in every run, a few steps
// with points that report), modes cut between distances (the lanes of a
// block keep unequal modes), terms that pass through subnormals before their
// mode is cut, and a section of near-ties, where the lanes round otherwise
// unless they step aside (and do so in almost every block). Each with every partial sum kept, and with none, so that the
// steps with reporting points are replayed literally in the middle of
// blocks. Where the processor has the lanes asked for, they formed the sums
// of most steps.
TEST(StepLanes, SameResultsByEveryWidthOfLanes) {
  struct Case {
    SectionCase section;
    int share;  // the lanes formed more than one step in `share` with events
  };
  std::vector<Case> cases;
  for (int D = 1; D <= 8; ++D) cases.push_back({{100, 3, 0.2, D, 10, 0.2}, 2});
  cases.push_back({{100, 9, 0.2, 6, 10, 0.05}, 2});  // modes 5..9 cut between distances 247 and 800
  // Mode 1 subnormal near distance 185: the adds there are doubtful, so
  // every later block falls back.
  cases.push_back({{1000, 3, 0.2, 6, 10, 0.2}, 10});
  // Near-ties in almost every block.
  cases.push_back({{100, 8, 0.2, 7, 10, 0.05}, 1000});
  for (const auto& [c, share] : cases) {
    SCOPED_TRACE(Describe(c));
    auto literal = std::make_unique<Outcome>();
    RunSection(c, Engine::Literal, *literal);
    for (const LaneAdds lanes : {LaneAdds::X87, LaneAdds::FourLanes, LaneAdds::EightLanes}) {
      for (const std::size_t partial_sums : {FastSectionSteps::kMaxPartialEntries, std::size_t{0}}) {
        SCOPED_TRACE(testing::Message() << "lanes " << static_cast<int>(lanes) << ", partial sums " << partial_sums);
        FastOptions options;
        options.step_lanes = lanes;
        options.partial_sums = partial_sums;
        auto fast = std::make_unique<Outcome>();
        RunSection(c, Engine::Fast, *fast, options);
        EXPECT_EQ(literal->error, fast->error);
        EXPECT_EQ(literal->lines.lines, fast->lines.lines);
        ExpectSameState(literal->state, fast->state, c.D);
        const long long small_steps = fast->steps[SumStrategy::SmallTable];
        if (small_steps > 0) {
          EXPECT_EQ(fast->step_lanes, UsableLaneAdds(lanes));
          if (fast->step_lanes == LaneAdds::X87) {
            EXPECT_EQ(fast->steps_by_lanes, 0);
          } else {
            EXPECT_GT(fast->steps_by_lanes * share, small_steps) << DescribeSteps(fast->steps);
          }
        }
        if (partial_sums == 0 && !literal->lines.lines.empty()) {
          EXPECT_GT(fast->steps_replayed, 0);
        }
        std::printf("%s, lanes %d, partial sums %zu: %lld steps by lanes,%s, %d replayed\n", Describe(c).c_str(),
                    static_cast<int>(lanes), partial_sums, fast->steps_by_lanes, DescribeSteps(fast->steps).c_str(),
                    fast->steps_replayed);
      }
    }
  }
}

// Whole runs of sections of 5..8 points on one thread and on eight, with
// lanes by steps forced to each width or refused: the lines, the error and
// ModeIndex of the literal run.
TEST(StepLanes, WholeRunsOnOneAndSeveralThreads) {
  FieldTextTable texts;
  for (int n = 1; n <= kSectionCount; ++n) {
    texts.SetSectionText(n, SectionField::PointCount, n <= 4 ? std::to_string(n + 4) : "0");
    texts.SetSectionText(n, SectionField::SetTemperature, "0,2");
  }
  texts.SetGlobalText(GlobalField::ModeCount, "3");
  SectionComputation literal;
  LineCollector literal_lines;
  const auto literal_error = literal.RunAllSections(texts, literal_lines, {',', EngineKind::Literal, 1});
  ASSERT_FALSE(literal_error.has_value());
  ASSERT_FALSE(literal_lines.lines.empty());
  for (const int threads : {1, 8}) {
    for (const LaneAdds lanes : {LaneAdds::X87, LaneAdds::FourLanes, LaneAdds::EightLanes}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, lanes " << static_cast<int>(lanes));
      SectionComputation fast;
      LineCollector fast_lines;
      RunOptions options{',', EngineKind::Fast, threads};
      options.step_lanes = lanes;
      const auto fast_error = fast.RunAllSections(texts, fast_lines, options);
      EXPECT_FALSE(fast_error.has_value());
      EXPECT_EQ(literal_lines.lines, fast_lines.lines);
      EXPECT_EQ(literal.ModeIndex(), fast.ModeIndex());
    }
  }
}

// The small table holds the modes kept at each distance, not K at every
// one: sections of eight points whose whole table (K x 1000 x 64 doubles)
// would not fit take it where the decay cuts the modes, every step with
// events from it (a bound too small would replay steps and go on by step
// rows); without a cut (A = 0) they take the step rows.
TEST(SmallTable, SizedByTheModesKept) {
  struct Case {
    SectionCase section;
    bool small_table;
  };
  const Case cases[] = {
      {{100, 9, 0.2, 8, 10, 0.05}, true},  // modes 5..9 cut between distances 247 and 800
      {{100, 9, 0.0, 8, 10, 5}, false},    // no decay, nothing cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.section));
    auto literal = std::make_unique<Outcome>();
    auto fast = std::make_unique<Outcome>();
    RunSection(c.section, Engine::Literal, *literal);
    RunSection(c.section, Engine::Fast, *fast);
    EXPECT_EQ(literal->error, fast->error);
    EXPECT_EQ(literal->lines.lines, fast->lines.lines);
    ExpectSameState(literal->state, fast->state, c.section.D);
    const StrategySteps& steps = fast->steps;
    if (c.small_table) {
      EXPECT_GT(steps[SumStrategy::SmallTable], 0);
      EXPECT_EQ(steps[SumStrategy::StepRows] + steps[SumStrategy::Literal], 0) << DescribeSteps(steps);
    } else {
      EXPECT_EQ(steps[SumStrategy::SmallTable], 0) << DescribeSteps(steps);
    }
  }
}

// A step whose reporting points need more partial sums than are kept is
// evaluated literally after its base field noted the step's events: the
// later steps still count each event once. Here steps that report also
// record events; no partial sums are kept, or only some; alone, on helpers,
// and on helpers with every group of events carried to the later
// steps (from the first step on, or from a later one, after the groups
// before it; this section of two blocks is let carry them).
TEST(PartialSums, StepsEvaluatedLiterallyForWantOfRoomKeepEachEventOnce) {
  const SectionCase c{100, 1, 0.2, 9, 10, 0.3};
  auto literal = std::make_unique<Outcome>();
  RunSection(c, Engine::Literal, *literal);
  ASSERT_FALSE(literal->lines.lines.empty());
  Helpers helpers(3);
  const auto all = FastSectionSteps::kMaxPartialEntries;
  const FastOptions runs[] = {
      {nullptr, nullptr, LaneAdds::EightLanes, 0},
      {nullptr, nullptr, LaneAdds::EightLanes, 40},
      {&helpers.work},
      {&helpers.work, nullptr, LaneAdds::EightLanes, 40},
      {&helpers.work, nullptr, LaneAdds::EightLanes, all, 1, 2},
      {&helpers.work, nullptr, LaneAdds::EightLanes, 0, 1, 2},
      {&helpers.work, nullptr, LaneAdds::EightLanes, 40, 1, 2},
      {&helpers.work, nullptr, LaneAdds::EightLanes, 40, 300, 2},
  };
  for (const FastOptions& options : runs) {
    SCOPED_TRACE(testing::Message() << "helpers " << (options.work != nullptr) << ", partial sums "
                                    << options.partial_sums << ", carried from step "
                                    << options.carry_from << " with " << options.carry_blocks
                                    << " blocks");
    auto fast = std::make_unique<Outcome>();
    RunSection(c, Engine::Fast, *fast, options);
    EXPECT_EQ(literal->error, fast->error);
    EXPECT_EQ(literal->lines.lines, fast->lines.lines);
    ExpectSameState(literal->state, fast->state, c.D);
  }
}

// The carried sums on helpers (this section of two blocks is let
// carry them). A condition flagged where the helpers form a step's base
// sums has that step evaluated literally; one flagged where they add groups
// to its switched sums has them formed again by step rows or shared blocks, which
// tell whether the step raises anything itself. Planted in two steps of a
// section that faults nowhere, they leave the literal results. A stop asked for by the observer, or an
// exception it throws, while the helpers form carried sums, ends the
// section after the same step as the literal evaluation.
TEST(CarriedSums, FlaggedStepsStopsAndExceptionsAsTheLiteralEvaluation) {
  const SectionCase c{100, 1, 0.2, 9, 10, 0.3};
  Helpers helpers(3);
  class StopAt : public SectionObserver {
   public:
    explicit StopAt(bool throws) : throws_(throws) {}
    void StepCompleted(const SectionState&, int t) override {
      if (t != 500) return;
      if (throws_) throw std::runtime_error("observer broke");
      stop.store(true);
    }
    std::atomic<bool> stop{false};

   private:
    bool throws_;
  };
  for (const int ending : {0, 1, 2}) {
    SCOPED_TRACE(ending == 0 ? "planted conditions" : ending == 1 ? "a stop" : "an exception");
    StopAt literal_watch(ending == 2), fast_watch(ending == 2);
    auto literal = std::make_unique<Outcome>();
    auto fast = std::make_unique<Outcome>();
    if (ending == 0) {
      RunSection(c, Engine::Literal, *literal);
    } else {
      RunSection(c, Engine::Literal, *literal, {}, {&literal_watch, &literal_watch.stop});
    }
    FastOptions options{&helpers.work};
    options.carry_blocks = 2;
    if (ending == 0) {
      options.planted_base = 300;
      options.planted_switched = 700;
      RunSection(c, Engine::Fast, *fast, options);
      EXPECT_EQ(fast->steps_replayed, 1);
      EXPECT_GE(fast->steps_summed_again, 1);
      EXPECT_EQ(literal->error, std::nullopt);
    } else {
      RunSection(c, Engine::Fast, *fast, options, {&fast_watch, &fast_watch.stop});
      EXPECT_EQ(literal->error, ending == 1 ? "cancelled" : "observer broke");
      EXPECT_EQ(fast->state.CurrentStep, 500);
    }
    EXPECT_EQ(literal->error, fast->error);
    EXPECT_EQ(literal->lines.lines, fast->lines.lines);
    ExpectSameState(literal->state, fast->state, c.D);
  }
}

// Sections of one geometry (D, L, A, K, S) on several threads at once share
// one set of c2 rows and term rows, whatever else differs (T, the mode
// counter); alone, on helpers with the carried sums (which read the term
// rows from the pairs' threads) and with a condition planted where the c2
// rows of one distance are formed, or the term rows of another: the
// condition is kept with the rows, so every section that uses them replays
// a step, not only the one that formed them.
// Beside them run sections of other geometries (one constant changed each),
// which must not take those rows. Each gives its literal results.
TEST(SharedFactors, SectionsOfOneGeometryOnSeveralThreadsShareRowsAndConditions) {
  const SectionCase shared[] = {
      {100, 1, 0.2, 9, 10, 0.3}, {100, 1, 0.2, 9, 10, 0.35, 3}, {100, 1, 0.2, 9, 10, 0.5}, {100, 1, 0.2, 9, 10, 0.7, 9},
  };
  const SectionCase others[] = {
      {100, 1, 0.2, 9, 10.000000000000002, 0.3},  // L one bit apart
      {100, 1, 0.21, 9, 10, 0.3},                 // A
      {100, 2, 0.2, 9, 10, 0.5},                  // K
      {101, 1, 0.2, 9, 10, 0.3},                  // S
      {100, 1, 0.2, 10, 10, 0.5},                 // D (faults in step 2)
  };
  std::vector<std::unique_ptr<Outcome>> literal;
  for (const SectionCase& c : shared) RunSection(c, Engine::Literal, *literal.emplace_back(std::make_unique<Outcome>()));
  for (const SectionCase& c : others) RunSection(c, Engine::Literal, *literal.emplace_back(std::make_unique<Outcome>()));
  enum Planted { kNone, kInRows, kInTerms };
  for (const Planted planted : {kNone, kInRows, kInTerms}) {
    for (const bool carried : {false, true}) {
      SCOPED_TRACE(testing::Message() << (planted == kInRows    ? "planted in c2 rows, "
                                          : planted == kInTerms ? "planted in term rows, "
                                                                : "")
                                      << (carried ? "carried sums" : "alone"));
      CacheBudget budget;
      FactorStore store(&budget);
      // Only the shared geometry runs with the planted condition, so that no
      // later geometry frees its tables while one of its sections is to come.
      const std::size_t sections = planted ? std::size(shared) : std::size(shared) + std::size(others);
      std::vector<std::unique_ptr<Outcome>> fast(sections);
      std::latch start(static_cast<std::ptrdiff_t>(sections));
      {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < sections; ++i)
          threads.emplace_back([&, i] {
            x87::UseEngineSettings();
            const SectionCase& c = i < std::size(shared) ? shared[i] : others[i - std::size(shared)];
            std::optional<Helpers> helpers;
            FastOptions options;
            if (carried) {
              options.work = &helpers.emplace(2).work;
              options.carry_blocks = 2;
              // Both helpers there before the section starts.
              while (options.work->Helpers() < 2) std::this_thread::yield();
            }
            options.store = &store;
            options.planted_rows = planted == kInRows ? 5 : 0;
            options.planted_terms = planted == kInTerms ? 9 : 0;
            fast[i] = std::make_unique<Outcome>();
            start.arrive_and_wait();
            RunSection(c, Engine::Fast, *fast[i], options);
          });
      }
      for (std::size_t i = 0; i < sections; ++i) {
        const SectionCase& c = i < std::size(shared) ? shared[i] : others[i - std::size(shared)];
        SCOPED_TRACE(Describe(c));
        EXPECT_EQ(literal[i]->error, fast[i]->error);
        EXPECT_EQ(literal[i]->lines.lines, fast[i]->lines.lines);
        ExpectSameState(literal[i]->state, fast[i]->state, c.D);
        if (i < std::size(shared)) {
          if (planted) {
            EXPECT_GE(fast[i]->steps_replayed, 1);
          }
          // Term rows flagged where the pairs add have every step they
          // reach summed again.
          if (carried && planted == kInTerms) {
            EXPECT_GE(fast[i]->steps_summed_again, 1);
          } else if (carried) {
            EXPECT_GT(fast[i]->steps[SumStrategy::CarriedSums], 0);
          }
        }
      }
      if (planted) {
        EXPECT_EQ(store.TablesMade(), 1u);
      }
    }
  }
}

// Small sections of one geometry on several threads at once share the small
// table's rows and its lanes' table: a budget with room for one geometry's
// table and lanes, not two, gives every section its lanes; and a condition
// planted where one distance's rows are formed is kept with them, so every
// section replays a step there, whichever thread formed them. The thread
// that forms distance 5 may be held until another has formed distance 6:
// the sections waiting for 5 form the later distances meanwhile, with the
// condition planted in 6 too (the thread that forms it ahead of its own
// step does not replay for it; every section that meets it does). Each
// gives its literal results, with and without the condition.
TEST(SharedFactors, SmallSectionsOfOneGeometryShareTheSmallTable) {
  const SectionCase shared[] = {
      {100, 4, 0.2, 8, 10, 0.3}, {100, 4, 0.2, 8, 10, 0.35, 3}, {100, 4, 0.2, 8, 10, 0.5}, {100, 4, 0.2, 8, 10, 0.7, 9},
  };
  std::vector<std::unique_ptr<Outcome>> literal;
  for (const SectionCase& c : shared) RunSection(c, Engine::Literal, *literal.emplace_back(std::make_unique<Outcome>()));
  const LaneAdds lanes = UsableLaneAdds(LaneAdds::EightLanes);
  const struct {
    int planted, held;
  } variants[] = {{0, 0}, {5, 0}, {0, 5}, {6, 5}};
  for (const auto [planted, held] : variants) {
    SCOPED_TRACE(testing::Message() << "planted at distance " << planted << ", held at " << held);
    // One geometry's rows (the modes kept at 1000 distances, 64 doubles a
    // mode) and lanes (2 MB) fit, two do not.
    CacheBudget budget(std::size_t{6} << 20);
    FactorStore store(&budget);
    std::vector<std::unique_ptr<Outcome>> fast(std::size(shared));
    std::latch start(static_cast<std::ptrdiff_t>(std::size(shared)));
    {
      std::vector<std::jthread> threads;
      for (std::size_t i = 0; i < std::size(shared); ++i)
        threads.emplace_back([&, i] {
          x87::UseEngineSettings();
          FastOptions options;
          options.budget = &budget;
          options.store = &store;
          options.planted_rows = planted;
          options.held_rows = held;
          fast[i] = std::make_unique<Outcome>();
          start.arrive_and_wait();
          RunSection(shared[i], Engine::Fast, *fast[i], options);
        });
    }
    for (std::size_t i = 0; i < std::size(shared); ++i) {
      SCOPED_TRACE(Describe(shared[i]));
      EXPECT_EQ(literal[i]->error, fast[i]->error);
      EXPECT_EQ(literal[i]->lines.lines, fast[i]->lines.lines);
      ExpectSameState(literal[i]->state, fast[i]->state, shared[i].D);
      EXPECT_GT(fast[i]->steps[SumStrategy::SmallTable], 0);
      EXPECT_EQ(fast[i]->step_lanes, lanes);
      if (planted) {
        EXPECT_GE(fast[i]->steps_replayed, 1);
      } else if (lanes != LaneAdds::X87) {
        EXPECT_GT(fast[i]->steps_by_lanes, 0);
      }
    }
    EXPECT_EQ(store.TablesMade(), 1u);
  }
}

// The store gives one set of tables per geometry: asked again for the same
// constants it gives the same tables, and a geometry that differs in any
// one of them (by one bit of L or A, or -0 for +0) has tables of its own.
TEST(SharedFactors, TablesAreSharedOnlyByTheSameGeometry) {
  CacheBudget budget;
  FactorStore store(&budget);
  const FactorGeometry base(17, 2, 100, 10.0, 0.2, 4096);
  FactorTables* tables = store.Acquire(base);
  EXPECT_EQ(store.Acquire(FactorGeometry(17, 2, 100, 10.0, 0.2, 4096)), tables);
  const FactorGeometry others[] = {
      {16, 2, 100, 10.0, 0.2, 4096},  {17, 3, 100, 10.0, 0.2, 4096},
      {17, 2, 101, 10.0, 0.2, 4096},  {17, 2, 100, std::nextafter(10.0, 11.0), 0.2, 4096},
      {17, 2, 100, 10.0, std::nextafter(0.2, 1.0), 4096}, {17, 2, 100, 10.0, 0.2, 4097},
      {0, 2, 100, 0.0, 0.2, 4096},   {0, 2, 100, -0.0, 0.2, 4096},
  };
  std::vector<FactorTables*> seen{tables};
  for (const FactorGeometry& g : others) {
    FactorTables* t = store.Acquire(g);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0) << "D " << g.D << " K " << g.K << " S " << g.S;
    seen.push_back(t);
  }
  // The c2 values stay within the tables' cap and the store's.
  std::atomic<std::size_t> held{0};
  FactorTables capped(2, 1, 100, nullptr, &held, 150);
  FactorTables other(2, 1, 100, nullptr, &held, 150);
  EXPECT_TRUE(capped.TakeValues(100));
  EXPECT_FALSE(capped.TakeValues(1));  // the tables' cap
  EXPECT_FALSE(other.TakeValues(51));  // the store's
  EXPECT_TRUE(other.TakeValues(50));
  EXPECT_EQ(held.load(), 150u);
  // Tables no section holds are kept for their geometry, the few asked for
  // last: the others give way to the next geometry made, and all to Clear.
  for (FactorTables* t : seen) store.Release(t);
  store.Release(tables);
  const std::size_t made = store.TablesMade();
  FactorTables* fresh = store.Acquire(FactorGeometry(1, 1, 1, 1.0, 1.0, 1));
  EXPECT_EQ(store.TablesKept(), FactorStore::kKeptUnheld);
  EXPECT_EQ(store.Acquire(others[std::size(others) - 1]), seen.back());
  EXPECT_EQ(store.TablesMade(), made + 1);
  store.Acquire(base);  // asked for longest ago: made again
  EXPECT_EQ(store.TablesMade(), made + 2);
  store.Clear();
  EXPECT_EQ(store.TablesKept(), 3u);  // those still held
  store.Release(fresh);
}

// A run's small rows stay for the next run of the same geometry: Clear keeps
// them renewed (nothing formed, the same pages, the charge kept), the tables
// made next for that geometry take them where they are asked for the same
// room, and FreeKeptRoom gives back the rest, charge and all.
TEST(SharedFactors, TheNextRunOfAGeometryFormsItsRowsOnTheLastRunsRoom) {
  constexpr std::size_t kBudget = std::size_t{16} << 20;
  CacheBudget budget(kBudget);
  FactorStore store(&budget);
  const FactorGeometry geometry(8, 4, 100, 10.0, 0.2, 4096), other(8, 4, 100, 12.0, 0.2, 4096);
  const std::size_t entries = std::size_t{1} << 16, lane_entries = std::size_t{1} << 18;  // 3 MB charged
  auto made = [&](const FactorGeometry& g, std::size_t rows_entries) {
    FactorTables* tables = store.Acquire(g);
    SmallRows* rows = tables->SmallRowsFor(rows_entries, 4, lane_entries);
    store.Release(tables);
    return rows;
  };
  SmallRows* first = made(geometry, entries);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->At(3).Claim());
  first->Rows(first->Place(64))[0] = 1.0;
  first->At(3).Publish(SmallRowsEntry::kFormed);
  const double* rows = first->Rows();
  const double* lanes = first->LaneTable();
  made(other, entries);
  store.Clear();
  EXPECT_EQ(store.RoomKept(), 2u);

  // A geometry the last run did not have: room of its own.
  const SmallRows* third = made(FactorGeometry(8, 4, 100, 11.0, 0.2, 4096), entries);
  EXPECT_NE(third->Rows(), rows);
  EXPECT_EQ(store.RoomKept(), 2u);

  SmallRows* again = made(geometry, entries);
  EXPECT_EQ(again->Rows(), rows);
  EXPECT_EQ(again->LaneTable(), lanes);
  EXPECT_EQ(again->At(3).state.load(), SmallRowsEntry::kNotFormed);
  EXPECT_EQ(again->Place(8), 0u);
  EXPECT_EQ(store.RoomKept(), 1u);
  // The other geometry's room, asked for more rows than it was made for,
  // is given back and made anew: 9 MB charged in all.
  made(other, 2 * entries);
  EXPECT_EQ(store.RoomKept(), 0u);
  const std::size_t left = kBudget - (std::size_t{9} << 20);
  EXPECT_FALSE(budget.Take(left + 1));
  EXPECT_TRUE(budget.Take(left));
  budget.Give(left);

  store.Clear();
  EXPECT_EQ(store.RoomKept(), 3u);
  store.FreeKeptRoom();
  EXPECT_EQ(store.RoomKept(), 0u);
  EXPECT_TRUE(budget.Take(kBudget));
}

const SectionCase kChosenSections[] = {
    {100, 4, 0.2, 5, 10, 0.3},          // the defaults of section 1
    {100, 4, 0.2, 8, 10, 0.3},          // of section 2
    {100, 1, 0.2, 2, 10, 0.05},         // reports in several steps
    {100, 4, 0.0, 3, 10, 0.3},          // A = 0: every step like step 1
    {0, 3, 0.2, 4, 10, 0.3},            // S = 0
    {100, 4, 0.2, 0, 10, 0.3},          // no points
    {100, 4, 0.2, -2, 0, 0.3},          // no points, L = 0
    {100, 4, 0.2, 1, 10, 0.3},          // one point at x = L
    {100, 4, 0.2, 3, 0, 0.3},           // L = 0: the first term divides by zero
    {100, 4, 0.0, 3, 0, 0.3},           // L = 0, A = 0: 0 / 0
    {100, 4, 0.2, 3, -10, 0.3},         // L < 0: the set-up divides by zero
    {100, 0, 0.2, 3, 10, 0.3},          // K = 0: events every step, no report
    {100, 0, 0.2, 3, 10, 0.0, 0},       // K = 0, T = 0, fresh: 0 / 0
    {100, 0, 0.2, 3, 10, -0.5, 5},      // K = 0 after a run with K = 4
    {100, -1, 0.2, 9, 10, 0.3},         // more than 8000 events
    {3000000, 2, 0.2, 3, 10, 0.3},      // StepTime wraps at step 717
    {-100, 2, 0.2, 3, 10, 0.3},         // negative time step
    {-100, 2, 1e300, 3, 10, 0.3},       // exp overflows in step 2
    {100, 3, 0.2, 12, 10, 0.3},         // more points than the fixed kernels
    {100, 8, 0.2, 5, 10, 0.3},          // many modes
    {100, 8, 0.2, 8, 10, 0.05},         // the largest small table, many reports
    {100, 9, 0.2, 8, 10, 0.05},         // one mode more: a table sized by the modes kept
    {100, 4, 0.5, 6, 3, -0.2},          // T < 0
    {7, 3, 2.5, 4, 0.001, 0.3},         // steep decay: zero terms skipped
    {100, 2, 0.2, 4, 1e-310, 0.3},      // a subnormal length
    {1, 6, 0.05, 7, 25, 0.01},          // slow decay, many reports
    {-1, 4200, 0.01, 3, 10, 0.1},       // too many modes to cache c per step
    {-1, 4200, 0.2, 2, 10, 0.3},        // the same, ending in an overflow
    // Many modes: the negligible ones are left out, the others cached.
    {100, 100, 0.2, 2, 10, 0.3},        // modes cut by distance
    {100, 1000, 0.2, 1, 10, 0.3},       // most modes negligible at once
    {1, 1000, 0.01, 2, 10, 0.1},        // slow decay: every mode kept a while
    {3000000, 100, 0.2, 2, 10, 0.3},    // StepTime wraps: elapsed times by value
    {-1, 1000, 0.001, 2, 10, 0.3},      // negative elapsed times: no cut
    {100, 100, 0.2, 2, 1e-310, 0.3},    // a subnormal length: huge first terms
    {100, 1000, 0.0, 2, 10, 0.3},       // A = 0: no decay, nothing cut
    {0, 100, 0.2, 3, 10, 0.3},          // S = 0: one elapsed time
    // Sections of many points: blocks of eight points and a remainder.
    {100, 4, 0.2, 13, 10, 0.3},
    {100, 2, 0.2, 32, 10, 0.3},
    {100, 4, 0.2, 9, 10, 0.3},          // two blocks, the second of one point
    {100, 4, 0.2, 16, 10, 0.3},         // two full blocks
    {100, 1, 0.2, 16, 10, 0.05},        // two full blocks, many reports
};

class ChosenSections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(ChosenSections, FastByEveryStrategyEqualsLiteral) {
  Helpers helpers(3);
  ExpectSameSectionByEveryStrategy(GetParam(), helpers.work);
}

INSTANTIATE_TEST_SUITE_P(Table, ChosenSections, ::testing::ValuesIn(kChosenSections));

// Sections of many points whose steps share their points out to three
// helpers: the same state, lines and errors as the literal evaluation.
const SectionCase kSharedSections[] = {
    {100, 1, 0.5, 33, 10, 0.3},      // lines from shared blocks, then more than 8000 events
    {3000000, 1, 0.2, 32, 10, 0.3},  // a large time step, then more than 8000 events
    {-1, 50, 0.002, 32, 10, 0.3},    // negative elapsed times with many modes (a shared base
                                     // field in every step), to a fault
};

class SharedSections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SharedSections, FastByEveryStrategyEqualsLiteral) {
  Helpers helpers(3);
  ExpectSameSectionByEveryStrategy(GetParam(), helpers.work);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedSections, ::testing::ValuesIn(kSharedSections));

// The switched-source terms the literal evaluation forms, from the events
// the fast run recorded: used to keep the random cases cheap.
double LiteralCost(const SectionCase& c) {
  Outcome o;
  RunSection(c, Engine::Fast, o);
  const double D = std::max(c.D, 0), K = std::max(c.K, 0);
  double cost = D * D * K * o.state.CurrentStep;
  for (int e = 1; e <= std::min(o.state.SwitchCount, kMaxPoints); ++e) {
    // Events are recorded in step order; an event recorded at step r is
    // summed in steps r..CurrentStep. Recover r from its time.
    const double r = c.S > 0 ? o.state.SwitchTime[e] / c.S + 2 : 2;
    cost += D * K * (o.state.CurrentStep - r + 1);
  }
  return cost;
}

SectionCase RandomSection(std::mt19937_64& random) {
  auto pick = [&](std::initializer_list<double> values) {
    return *(values.begin() + std::uniform_int_distribution<int>(0, values.size() - 1)(random));
  };
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(random); };
  SectionCase c;
  c.D = std::uniform_int_distribution<int>(-1, 12)(random);
  c.K = std::uniform_int_distribution<int>(-1, 8)(random);
  c.A = pick({0, 1, 1, 1, 1}) * uniform(0.01, 1.5);
  c.L = pick({0, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) * uniform(0.5, 20);
  c.T = pick({0, -1, 1, 1, 1, 1, 1, 1, 1, 1}) * uniform(0.001, 0.6);
  c.S = static_cast<std::int32_t>(
      pick({0, 1, 1, 1, 1, 1, -1}) *
      pick({1, 10, 100, 100, 1000, 2200000, 1000000000}) * uniform(1, 3));
  c.mode_index = static_cast<std::int32_t>(pick({0, 0, 3, 9}));
  return c;
}

void PrintTo(const SectionCase& c, std::ostream* os) { *os << Describe(c); }

class RandomSections : public ::testing::TestWithParam<int> {};

TEST_P(RandomSections, FastEqualsLiteral) {
  std::mt19937_64 random(0x5eed0000u + GetParam());
  constexpr int kCasesPerShard = 25;
  constexpr double kLiteralBudget = 2e7;  // terms, about two seconds
  for (int i = 0; i < kCasesPerShard; ++i) {
    SectionCase c = RandomSection(random);
    while (LiteralCost(c) > kLiteralBudget) c = RandomSection(random);
    ExpectSameSection(c);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomSections, ::testing::Range(0, 12));

// Whole runs: threads, the order of commits and the mode counter carried
// from one run to the next.
struct RunTexts {
  std::vector<std::pair<std::string, std::string>> fields;  // NAME, TEXT
};

// Each sequence runs in one session.
const std::vector<std::vector<RunTexts>> kRunSequences = {
    {{{{"K", "1"}, {"T3", "0,05"}, {"T9", "0,05"}}}},
    {{{{"K", "2"}, {"L12", "-1"}}}},                       // fails in section 12
    {{{{"K", "1"}, {"T6", "0,05"}, {"D20", "x"}}}},        // bad text after lines
    {{{{"K", "3"}}}, {{{"K", "0"}, {"T3", "0"}}}},         // ModeIndex carried
    {{{{"K", "0"}, {"T3", "0"}}}},                         // fresh: 0 / 0
    {{{{"K", "2"}, {"S", "-50"}, {"A", "1E300"}}}},        // overflow
    {{{{"K", "1"}, {"S", "3000000"}}}, {{{"K", "1"}}}},    // a wrap, then again
    // Section 6's first terms are 1 / L, then 2 / L beyond a double: its mode
    // loop stops at k = 2 and leaves ModeIndex 2, which equals what the first
    // run left, while the completed section 3 had left 6.
    {{{{"K", "1"}}}, {{{"K", "5"}, {"D6", "4"}, {"L6", "8E-309"}}}, {{{"K", "0"}, {"T3", "0"}}}},
    // The same geometries with other events: the second run forms its small
    // rows anew on the pages the first one wrote.
    {{{{"K", "1"}}}, {{{"K", "1"}, {"T3", "0,05"}, {"T6", "0,05"}}}},
};

class WholeRuns : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WholeRuns, FastOnThreadsEqualsLiteral) {
  auto table = [](const RunTexts& r) {
    FieldTextTable t;
    for (int n = 1; n <= kSectionCount; ++n)
      t.SetSectionText(n, SectionField::PointCount, n % 3 == 0 ? "2" : "0");
    for (const auto& [name, text] : r.fields) {
      if (name == "S") t.SetGlobalText(GlobalField::TimeStep, text);
      else if (name == "K") t.SetGlobalText(GlobalField::ModeCount, text);
      else if (name == "A") t.SetGlobalText(GlobalField::Conductivity, text);
      else {
        const int n = std::stoi(name.substr(1));
        const SectionField f = name[0] == 'D'   ? SectionField::PointCount
                               : name[0] == 'L' ? SectionField::SegmentLength
                                                : SectionField::SetTemperature;
        t.SetSectionText(n, f, text);
      }
    }
    return t;
  };
  {
    SectionComputation literal, fast;
    LineCollector literal_lines, fast_lines;
    for (const RunTexts& r : kRunSequences[GetParam()]) {
      const FieldTextTable texts = table(r);
      const auto literal_error =
          literal.RunAllSections(texts, literal_lines, {',', EngineKind::Literal, 1});
      const auto fast_error = fast.RunAllSections(texts, fast_lines, {',', EngineKind::Fast, 4});
      EXPECT_EQ(literal_error.has_value(), fast_error.has_value());
      if (literal_error && fast_error) {
        EXPECT_EQ(literal_error->message, fast_error->message);
      }
      EXPECT_EQ(literal_lines.lines, fast_lines.lines);
      EXPECT_EQ(literal.ModeIndex(), fast.ModeIndex());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, WholeRuns, ::testing::Range<std::size_t>(0, kRunSequences.size()));

// A furnace with one section of 9 points (two blocks) beside a small one, on eight
// threads: the threads that find no section left help the large one's
// steps. As the engine chooses and with each strategy forced, the lines,
// the error and ModeIndex of the literal run, and the strategy counters.
// When the helpers come is up to the threads, so only the strategies that
// need none are asserted taken here; the sections above assert the others
// on helpers that are there from the start.
TEST(WholeRuns, ALargeSectionBesideSmallOnesByEveryStrategy) {
  FieldTextTable texts;
  for (int n = 1; n <= kSectionCount; ++n) texts.SetSectionText(n, SectionField::PointCount, n == 1 ? "2" : "0");
  texts.SetSectionText(20, SectionField::PointCount, "9");
  texts.SetGlobalText(GlobalField::ModeCount, "1");
  SectionComputation literal;
  LineCollector literal_lines;
  const auto literal_error = literal.RunAllSections(texts, literal_lines, {',', EngineKind::Literal, 1});
  ASSERT_FALSE(literal_error.has_value());
  std::vector<StrategyChoice> choices = {StrategyChoice::Automatic()};
  for (const SumStrategy s : kAllSumStrategies) choices.push_back(StrategyChoice::Only(s));
  for (const StrategyChoice& choice : choices) {
    const char* name = choice.automatic ? "chosen" : NameOf(choice.forced);
    SCOPED_TRACE(name);
    SectionComputation fast;
    LineCollector fast_lines;
    RunOptions options{',', EngineKind::Fast, 8};
    options.strategies = choice;
    const auto fast_error = fast.RunAllSections(texts, fast_lines, options);
    EXPECT_FALSE(fast_error.has_value());
    EXPECT_EQ(literal_lines.lines, fast_lines.lines);
    EXPECT_EQ(literal.ModeIndex(), fast.ModeIndex());
    const StrategySteps& steps = fast.LastRunSteps();
    std::printf("whole run, %s:%s\n", name, DescribeSteps(steps).c_str());
    if (!choice.automatic && choice.forced != SumStrategy::SharedBlocks && choice.forced != SumStrategy::CarriedSums) {
      EXPECT_GT(steps[choice.forced], 0) << "not taken";
    }
  }
}

}  // namespace
}  // namespace furnace

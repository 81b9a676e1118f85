// Benchmark: the fast evaluation side by side with the literal one, in one
// process, on the same inputs. Prints per case the time of each and their
// ratio. Run it with scripts/bench; `scripts/bench --heavy` runs only the
// heavy-furnace cases (large K and D).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/fast/fast_section_steps.h"
#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "engine/model/section_setup.h"
#include "engine/model/model_formulas.h"
#include "engine/model/section_steps.h"

namespace furnace {
namespace {

class CountingSink : public ResultSink {
 public:
  bool AppendLine(std::string) override {
    ++lines;
    return true;
  }
  long lines = 0;
};

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `repeats` timings.
double BestOf(int repeats, const std::function<void()>& f) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) best = std::min(best, Seconds(f));
  return best;
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct SectionTerms {
  double base = 0;      // base-field terms
  double switched = 0;  // switched-source terms
};

// The state one fast run of the section leaves, up to its error if any: the
// events the term counts are taken from.
std::unique_ptr<SectionState> StateAfterFastRun(const GlobalConstants& g,
                                                const SectionConstants& c) {
  auto state = std::make_unique<SectionState>();
  CountingSink sink;
  const SectionRun run{g, c, 1, sink, ','};
  try {
    SetUpSection(*state, c);
    FastSectionSteps fast;
    fast.Run(*state, run);
  } catch (const RunFailure&) {
  }
  return state;
}

// The terms the literal evaluation forms for one section, counted from the
// events of a fast run of it: D * D * K per step, and D * K per event and
// step from the step that recorded the event on.
SectionTerms CountTerms(const GlobalConstants& g, const SectionConstants& c) {
  const std::unique_ptr<SectionState> state = StateAfterFastRun(g, c);
  SectionTerms terms;
  const double D = std::max(c.PointCount, 0), K = std::max(g.ModeCount, 0);
  const int last = state->CurrentStep;
  terms.base = D * D * K * last;
  for (int e = 1; e <= state->SwitchCount; ++e) {
    const double recorded = g.TimeStep > 0 ? state->SwitchTime[e] / g.TimeStep + 2 : 2;
    terms.switched += D * K * (last - recorded + 1);
  }
  return terms;
}

void RunSectionWith(EngineKind engine, const GlobalConstants& g, const SectionConstants& c) {
  auto state = std::make_unique<SectionState>();
  CountingSink sink;
  const SectionRun run{g, c, 1, sink, ','};
  SetUpSection(*state, c);
  if (engine == EngineKind::Literal) {
    RunSectionSteps(*state, run);
  } else {
    FastSectionSteps fast;
    fast.Run(*state, run);
  }
}

FieldTextTable TextsWith(const std::string& K, const std::string& D) {
  FieldTextTable t;
  if (!K.empty()) t.SetGlobalText(GlobalField::ModeCount, K);
  if (!D.empty())
    for (int n = 1; n <= kSectionCount; ++n) t.SetSectionText(n, SectionField::PointCount, D);
  return t;
}

GlobalConstants GlobalsOf(const FieldTexts& t) {
  return {std::stoi(t.GlobalText(GlobalField::TimeStep)), std::stoi(t.GlobalText(GlobalField::ModeCount)),
          0.2};
}

SectionConstants SectionOf(const FieldTexts& t, int n) {
  return {std::stoi(t.SectionText(n, SectionField::PointCount)), 10.0, 0.3};
}

// A whole run: the fast engine on every core, on 2 and on 1 thread, against
// the literal evaluation of `literal_sections` scaled by the terms.
void BenchRun(const char* name, const FieldTextTable& texts, int literal_sections) {
  const GlobalConstants g = GlobalsOf(texts);
  SectionTerms all, sampled;
  for (int n = 1; n <= kSectionCount; ++n) {
    const SectionTerms t = CountTerms(g, SectionOf(texts, n));
    all.base += t.base;
    all.switched += t.switched;
    if (n <= literal_sections) {
      sampled.base += t.base;
      sampled.switched += t.switched;
    }
  }
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  SectionComputation computation;
  CountingSink sink;
  auto fast_run = [&](int threads) {
    return BestOf(5, [&] { computation.RunAllSections(texts, sink, {',', EngineKind::Fast, threads}); });
  };
  const double fast_all = fast_run(0);
  const double fast_2 = fast_run(2);
  const double fast_1 = fast_run(1);
  const double literal_sample = Seconds([&] {
    for (int n = 1; n <= literal_sections; ++n) RunSectionWith(EngineKind::Literal, g, SectionOf(texts, n));
  });
  const double sampled_terms = sampled.base + sampled.switched;
  const double literal_all = literal_sample * (all.base + all.switched) / sampled_terms;
  std::printf("%s: %.3g base terms, %.3g switched-source terms, %ld lines per run\n", name, all.base,
              all.switched, sink.lines / 15);
  std::printf("  fast, %2d threads   %9.4f s\n", cores, fast_all);
  std::printf("  fast,  2 threads   %9.4f s\n", fast_2);
  std::printf("  fast,  1 thread    %9.4f s\n", fast_1);
  std::printf("  literal (sections 1-%d: %.3f s, %.1f ns per term, scaled)  %9.2f s\n", literal_sections,
              literal_sample, 1e9 * literal_sample / sampled_terms, literal_all);
  std::printf("  ratio literal / fast: %.0f on 1 thread, %.0f on %d threads\n", literal_all / fast_1,
              literal_all / fast_all, cores);
}

void BenchOneSection(const char* name, const GlobalConstants& g, const SectionConstants& c) {
  const SectionTerms terms = CountTerms(g, c);
  const double fast = BestOf(5, [&] { RunSectionWith(EngineKind::Fast, g, c); });
  const double literal = Seconds([&] { RunSectionWith(EngineKind::Literal, g, c); });
  const double total = terms.base + terms.switched;
  std::printf("%s: %.3g terms\n", name, total);
  std::printf("  fast     %9.4f s  (%.2f ns per term)\n", fast, 1e9 * fast / total);
  std::printf("  literal  %9.4f s  (%.1f ns per term)\n", literal, 1e9 * literal / total);
  std::printf("  ratio literal / fast: %.0f\n", literal / fast);
}


// The switched-source terms the fast evaluation forms for one section: per
// event and step, D times the modes whose factor c is not negligible (the
// others are zero doubles it leaves out). Counted from a fast run's events.
double NonZeroSwitchedTerms(const GlobalConstants& g, const SectionConstants& c) {
  using Q = detail::QuietInstructions;
  const std::unique_ptr<SectionState> state = StateAfterFastRun(g, c);
  const int D = std::max(c.PointCount, 0), K = std::max(g.ModeCount, 0);
  const int last = state->CurrentStep;
  std::vector<int> modes_at(kStepCount + 2, -1);  // by elapsed steps
  auto modes = [&](int elapsed_steps) {
    int& m = modes_at[elapsed_steps];
    if (m >= 0) return m;
    const Extended elapsed = static_cast<Extended>(elapsed_steps) * g.TimeStep;
    m = 0;
    for (int k = 1; k <= K; ++k) {
      const Extended f = SwitchedFactor<Q>(ModeDecay<Q>(k, g.Conductivity, c.SegmentLength), elapsed,
                                           TwoOverL<Q>(c.SegmentLength));
      if (elapsed > 0 && (f < 0 ? -f : f) < 0x1p-1140L) break;
      m = k;
    }
    return m;
  };
  double terms = 0;
  for (int e = 1; e <= state->SwitchCount; ++e) {
    const int recorded = g.TimeStep > 0 ? static_cast<int>(state->SwitchTime[e] / g.TimeStep) + 2 : 2;
    for (int t = recorded; t <= last; ++t) terms += static_cast<double>(D) * modes(t - recorded + 1);
  }
  x87::ClearFlags();
  return terms;
}

FieldTextTable OneSectionTexts(int n, const std::string& D, const std::string& K) {
  FieldTextTable t;
  t.SetGlobalText(GlobalField::ModeCount, K);
  for (int m = 1; m <= kSectionCount; ++m)
    if (m != n) t.SetSectionText(m, SectionField::PointCount, "0");
  if (!D.empty()) t.SetSectionText(n, SectionField::PointCount, D);
  return t;
}

// The cases of heavy furnaces: the fast time of each and the literal time
// scaled per term from `literal_ns_per_term` (measured on section 2 with
// K = 4), their ratio and the fast engine's ns per non-zero term.
void BenchHeavyCase(const char* name, const FieldTextTable& texts, int threads, double literal_ns_per_term) {
  const GlobalConstants g = GlobalsOf(texts);
  SectionTerms all;
  double nonzero = 0;
  for (int n = 1; n <= kSectionCount; ++n) {
    const SectionTerms t = CountTerms(g, SectionOf(texts, n));
    all.base += t.base;
    all.switched += t.switched;
    nonzero += NonZeroSwitchedTerms(g, SectionOf(texts, n));
  }
  SectionComputation computation;
  CountingSink sink;
  const double fast =
      BestOf(3, [&] { computation.RunAllSections(texts, sink, {',', EngineKind::Fast, threads}); });
  const double literal = literal_ns_per_term * 1e-9 * (all.base + all.switched);
  std::printf("%-46s %2d thr  fast %8.4f s  literal %9.1f s (scaled)  ratio %7.0f  %.2f ns per non-zero term (%.3g)\n",
              name, threads, fast, literal, literal / fast, 1e9 * fast / nonzero, nonzero);
}

// `copies` one-thread runs of `texts` side by side, each in a computation and
// on a thread of its own: their mean time.
double SideBySideMean(const FieldTextTable& texts, int copies, double* slowest_out) {
  auto one_thread_run = [&] {
    SectionComputation computation;
    CountingSink sink;
    computation.RunAllSections(texts, sink, {',', EngineKind::Fast, 1});
  };
  std::vector<double> times(static_cast<std::size_t>(copies));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < copies; ++i)
    threads.emplace_back([&, i] {
      // All start together, so that every copy runs while the others do.
      ready.fetch_add(1);
      while (ready.load() < copies) std::this_thread::yield();
      times[static_cast<std::size_t>(i)] = Seconds(one_thread_run);
    });
  for (std::thread& t : threads) t.join();
  double mean = 0, slowest = 0;
  for (double t : times) {
    mean += t / copies;
    slowest = std::max(slowest, t);
  }
  if (slowest_out != nullptr) *slowest_out = slowest;
  return mean;
}

// What the machine gives when every core computes: `copies` one-thread runs
// of `texts` side by side against one run alone. A run shared over the cores
// can then be at most copies x (alone / mean) times faster than one thread,
// and a step that waits for its slowest share waits for a core that is
// slowest x alone.
void BenchSideBySide(const char* name, const FieldTextTable& texts, int copies) {
  const double alone = BestOf(3, [&] {
    SectionComputation computation;
    CountingSink sink;
    computation.RunAllSections(texts, sink, {',', EngineKind::Fast, 1});
  });
  double slowest = 0;
  const double mean = SideBySideMean(texts, copies, &slowest);
  std::printf("%-46s %2d one-thread runs side by side: alone %.4f s, mean %.4f s (%.2fx), slowest %.4f s "
              "(%.2fx): at most %.1fx on %d cores\n",
              name, copies, alone, mean, mean / alone, slowest, slowest / alone, copies * alone / mean, copies);
}

// The run of `texts` on `copies` threads in one computation (best of 3)
// against the bound that `copies` one-thread runs side by side give (their
// mean / copies), in `rounds` rounds each taken right after the other, so
// that both see the machine in the same state; the median of the rounds'
// ratios is the figure.
void BenchAgainstSideBySide(const char* name, const FieldTextTable& texts, int copies, int rounds) {
  SectionComputation computation;
  CountingSink sink;
  std::vector<double> ratios;
  std::string each;
  double in_process = 0, bound = 0;
  for (int r = 0; r < rounds; ++r) {
    const double run =
        BestOf(3, [&] { computation.RunAllSections(texts, sink, {',', EngineKind::Fast, copies}); });
    const double round_bound = SideBySideMean(texts, copies, nullptr) / copies;
    ratios.push_back(run / round_bound);
    each += " " + std::to_string(ratios.back()).substr(0, 4);
    in_process += run / rounds;
    bound += round_bound / rounds;
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%-46s %2d thr  in-process %.4f s against the side-by-side bound %.4f s (means of %d rounds): "
              "%.2fx, the median of the rounds (%s)\n",
              name, copies, in_process, bound, rounds, sorted[sorted.size() / 2], each.substr(1).c_str());
}

void BenchHeavyFurnaces() {
  const GlobalConstants g4{100, 4, 0.2};
  const SectionConstants section2{8, 10.0, 0.3};
  const SectionTerms terms = CountTerms(g4, section2);
  const double literal = Seconds([&] { RunSectionWith(EngineKind::Literal, g4, section2); });
  const double ns = 1e9 * literal / (terms.base + terms.switched);
  std::printf("heavy furnaces (literal: section 2 with K = 4, %.1f ns per term, scaled per term)\n", ns);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (const char* K : {"4", "32", "100", "1000"})
    BenchHeavyCase((std::string("section 2 alone, K = ") + K).c_str(), OneSectionTexts(2, "", K), 1, ns);
  BenchHeavyCase("default texts", FieldTextTable(), cores, ns);
  BenchHeavyCase("default texts", FieldTextTable(), 1, ns);
  BenchHeavyCase("default texts, K = 100", TextsWith("100", ""), cores, ns);
  BenchHeavyCase("default texts, K = 1000", TextsWith("1000", ""), cores, ns);
  BenchHeavyCase("one section with D = 16", OneSectionTexts(1, "16", "4"), 1, ns);
  BenchHeavyCase("one section with D = 40", OneSectionTexts(1, "40", "4"), 1, ns);
  BenchHeavyCase("one section with D = 24, K = 100", OneSectionTexts(1, "24", "100"), 1, ns);
  BenchHeavyCase("one section with D = 100", OneSectionTexts(1, "100", "4"), 1, ns);
  BenchHeavyCase("one section with D = 100", OneSectionTexts(1, "100", "4"), cores, ns);
  BenchSideBySide("one section with D = 100", OneSectionTexts(1, "100", "4"), cores);
  BenchSideBySide("default texts", FieldTextTable(), cores);
  BenchAgainstSideBySide("default texts", FieldTextTable(), cores, 7);
  BenchHeavyCase("D = 40 in every section", TextsWith("", "40"), cores, ns);
  BenchHeavyCase("D = 16 in every section", TextsWith("", "16"), cores, ns);
}

// One whole process, timed from outside: its wall time and its peak
// resident size (wait4's accounting of the finished child).
struct ProcessRun {
  double seconds = 0;
  double peak_mb = 0;
};

ProcessRun RunProcess(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ProcessRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_mb = usage.ru_maxrss / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::printf("  (%s ended with status %d)\n", command[0].c_str(), status);
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Two commands in turn, A B A B ..., `rounds` times after two warm-up
// rounds; prints the medians of each and of the ratio B/A pair by pair.
void BenchProcesses(const char* name, const std::vector<std::string>& a,
                    const std::vector<std::string>& b, int rounds, double nonzero_terms) {
  for (int i = 0; i < 2; ++i) RunProcess(a), RunProcess(b);
  std::vector<double> a_s, a_mb, b_s, b_mb, ratio;
  for (int i = 0; i < rounds; ++i) {
    const ProcessRun ra = RunProcess(a), rb = RunProcess(b);
    a_s.push_back(ra.seconds), a_mb.push_back(ra.peak_mb);
    b_s.push_back(rb.seconds), b_mb.push_back(rb.peak_mb);
    ratio.push_back(rb.seconds / ra.seconds);
  }
  std::printf("%s (whole processes, median of %d)\n", name, rounds);
  std::printf("  furnace-cli           %9.2f ms  peak %5.1f MB", 1e3 * Median(a_s), Median(a_mb));
  if (nonzero_terms > 0) std::printf("  %.2f ns per non-zero term", 1e9 * Median(a_s) / nonzero_terms);
  std::printf("\n  unchecked literal     %9.2f ms  peak %5.1f MB\n", 1e3 * Median(b_s), Median(b_mb));
  std::printf("  ratio literal / furnace-cli: %.1f\n", Median(ratio));
}

// Whole-process rows: furnace-cli against the unchecked literal reference,
// both started as processes. `cli` and `reference` are their paths.
void BenchStartup(const std::string& cli, const std::string& reference) {
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  // Named for this process: a benchmark run beside it removes only its own.
  const std::string own = "-" + std::to_string(getpid()) + ".txt";
  const std::string empty_file = dir + "/furnace-bench-empty" + own;
  const std::string section2_file = dir + "/furnace-bench-section2" + own;
  {
    std::ofstream empty(empty_file), section2(section2_file);
    for (int n = 1; n <= kSectionCount; ++n) {
      empty << "D" << n << "=0\n";
      if (n != 2) section2 << "D" << n << "=0\n";
    }
  }
  const FieldTextTable defaults;
  const GlobalConstants g = GlobalsOf(defaults);
  const SectionConstants c2 = SectionOf(defaults, 2);
  const std::string D2 = std::to_string(c2.PointCount);
  BenchProcesses("empty run (every D = 0): furnace-cli against the reference's start-up (D = 0)",
                 {cli, "--decimal-separator=,", empty_file},
                 {reference, "100", "4", "0.2", "0", "10", "0.3", "1"}, 30, 0);
  std::printf("\n");
  // The same on one thread: the process's own start-up without the threads'.
  BenchProcesses("empty run (every D = 0), one thread",
                 {cli, "--decimal-separator=,", "--threads=1", empty_file},
                 {reference, "100", "4", "0.2", "0", "10", "0.3", "1"}, 30, 0);
  std::printf("\n");
  BenchProcesses(("section 2 alone (D = " + D2 + "), one thread").c_str(),
                 {cli, "--decimal-separator=,", "--threads=1", section2_file},
                 {reference, "100", "4", "0.2", D2, "10", "0.3", "2"}, 5,
                 NonZeroSwitchedTerms(g, c2));
  std::remove(empty_file.c_str());
  std::remove(section2_file.c_str());
}

// Peak resident size of whole furnace-cli processes, on one thread and on
// every core, for the heavy furnaces and the runs whose memory grew with the
// thread count: the caches drawing on one budget for the run, each thread
// adding only its own scratch. Each process runs once (its peak does not
// depend on the machine's load); the reference's start-up is printed for
// scale.
void BenchMemory(const std::string& cli, const std::string& reference) {
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string file = dir + "/furnace-bench-memory-" + std::to_string(getpid()) + ".txt";
  struct Case {
    std::string name;
    std::string texts;  // constants file
  };
  auto one_section = [](int n, const std::string& D, const std::string& K) {
    std::string t = "K=" + K + "\n";
    for (int m = 1; m <= kSectionCount; ++m)
      if (m != n) t += "D" + std::to_string(m) + "=0\n";
    if (!D.empty()) t += "D" + std::to_string(n) + "=" + D + "\n";
    return t;
  };
  auto every_section = [](const std::string& head, const std::string& D) {
    std::string t = head;
    for (int m = 1; m <= kSectionCount; ++m) t += "D" + std::to_string(m) + "=" + D + "\n";
    return t;
  };
  const std::vector<Case> cases = {
      {"section 2 alone, K = 4", one_section(2, "", "4")},
      {"section 2 alone, K = 32", one_section(2, "", "32")},
      {"section 2 alone, K = 100", one_section(2, "", "100")},
      {"section 2 alone, K = 1000", one_section(2, "", "1000")},
      {"default texts", ""},
      {"default texts, K = 100", "K=100\n"},
      {"default texts, K = 1000", "K=1000\n"},
      {"one section with D = 16", one_section(1, "16", "4")},
      {"one section with D = 40", one_section(1, "40", "4")},
      {"one section with D = 24, K = 100", one_section(1, "24", "100")},
      {"one section with D = 100", one_section(1, "100", "4")},
      {"D = 40 in every section", every_section("", "40")},
      {"D = 16 in every section", every_section("", "16")},
      {"A = 0, K = 9, D = 4 in every section", every_section("A=0\nK=9\n", "4")},
  };
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const ProcessRun start = RunProcess({reference, "100", "4", "0.2", "0", "10", "0.3", "1"});
  std::printf("peak resident size of whole processes (MB; the reference's start-up %.1f MB)\n", start.peak_mb);
  std::printf("  %-40s %9s %9s %9s\n", "", "1 thread", (std::to_string(cores) + " thr").c_str(), "increase");
  for (const Case& c : cases) {
    std::ofstream(file) << c.texts;
    double peak[2];
    for (int i = 0; i < 2; ++i) {
      const std::string threads = "--threads=" + std::to_string(i == 0 ? 1 : cores);
      peak[i] = RunProcess({cli, "--decimal-separator=,", threads, file}).peak_mb;
    }
    std::printf("  %-40s %9.1f %9.1f %+9.1f\n", c.name.c_str(), peak[0], peak[1], peak[1] - peak[0]);
    std::fflush(stdout);
  }
  std::remove(file.c_str());
}

}  // namespace
}  // namespace furnace

int main(int argc, char** argv) {
  using namespace furnace;
  if (argc == 4 && std::string(argv[1]) == "--startup") {
    BenchStartup(argv[2], argv[3]);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--memory") {
    BenchMemory(argv[2], argv[3]);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--heavy") {
    BenchHeavyFurnaces();
    return 0;
  }
  {
    // First, alone in the process: the peak memory of the default run.
    SectionComputation computation;
    CountingSink sink;
    computation.RunAllSections(FieldTextTable(), sink, {',', EngineKind::Fast, 0});
    std::printf("default run on every core: %ld lines, peak resident size %.1f MB\n\n", sink.lines,
                PeakResidentKilobytes() / 1024.0);
  }
  BenchOneSection("one section, D = 8 (S 100, K 4, A 0,2, L 10, T 0,3)", {100, 4, 0.2}, {8, 10.0, 0.3});
  std::printf("\n");
  BenchRun("default run", FieldTextTable(), 3);
  std::printf("\n");
  BenchRun("heavy run: K = 8, D = 8 in every section", TextsWith("8", "8"), 1);
  std::printf("\n");
  BenchHeavyFurnaces();
  return 0;
}

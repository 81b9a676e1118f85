#pragma once
// The 1000 steps of one section, evaluated fast: the same doubles, the same
// lines and the same errors as RunSectionSteps, bit for bit.
//
// How it stays identical:
// - The factors of a term depend on fewer indices than the term: the sines
//   only on (k, point), the exponential factor g of the base field only on
//   (k, step), the factor c of the switched sources only on (k, StepTime -
//   SwitchTime[e]), and c2 = (sine of point j) * c only on (k, elapsed time,
//   j). They are formed once, in 80 bits, by the formulas of
//   engine/model/model_formulas.h; the last factor of every term (the
//   source's sine) is applied on the fly, so every term is formed in the
//   written order and rounded to double, and the sums are formed in the
//   order of the loops, each add in 80 bits and rounded to double.
// - The events of a step are grouped by the step that recorded them (they
//   are contiguous and share SwitchTime, so the elapsed time); each group
//   reads the c2 rows of its elapsed time from a cache filled the first time
//   that elapsed time occurs. An elapsed time depends only on the distance
//   in steps (and, where StepTime wraps, on the wrap), so the cache holds at
//   most a few thousand entries, each of modes x D values.
// - The strategies (SumStrategy, chosen in Choose; their table is in
//   engine/fast/README.md) sum an event's terms from one of two sources,
//   picked per event (TermRows, KnownTerms), except the small table (below):
//   - term rows: the terms themselves, as doubles, cached by (elapsed time,
//     event point) the first time the pair occurs, while kMaxTermEntries
//     allow. A term is then one load and one add; this keeps small sections
//     (D up to about 40) at the cost of the earlier full term table.
//   - factor rows: the c2 rows times the event point's sine, formed on the
//     fly (one multiply and one store more per term). Used once the term
//     cache is full; its working set is the c2 rows of the group, which the
//     events of the group share, so it stays in cache at any D and K. A
//     cache entry whose c2 values all split exactly into two doubles keeps
//     the pairs (SplitFactor), which load faster than 80-bit values.
//   The sums and their order are the same either way.
// - Small sections (D <= kSmallPoints, a positive time step that never
//   wraps StepTime, and a whole term table of at most kMaxSmallTableEntries
//   doubles; the default furnace is all of these) take a third way: a term
//   table by (distance in steps, event point), each distance's rows formed
//   the first time an event group reaches it, and the event loop written
//   for the fixed D (SmallSectionSums<D>), so that an event costs one index
//   and its adds: the D point sums interleave, with no per-event lookup of a
//   cache entry. The terms, their order and the sums are those of the term
//   rows above; only the bookkeeping is lighter, which at D <= 8 and K = 4
//   (32 adds an event) is what the time goes to. Its rows also hold the
//   terms of source points that have no event at that distance; where
//   forming them flags a condition, the step is replayed and the section
//   goes on by term rows, which form only the terms the literal run forms.
// - Where the processor has AVX2 and FMA, the adds of term rows (the term
//   rows and the small table, not the factor rows, whose terms are 80-bit
//   products) are made four points at a time (engine/fast/wide_adds.h): the
//   same double-rounded sums, and an event whose adds could differ anywhere
//   is added by the x87 instead. An x87 sum waits for the store and reload
//   of the sum before it; with few points that wait is what bounds a step.
// - Rows over the points (the c2 rows, the term rows) are stored by blocks
//   of kBlockPoints points: the rows of block b, [k - 1][j - 1 - 8b], come
//   one after another and start on a cache line, so that the terms of one
//   block of points are read contiguously.
// - A step whose base field or switched sums form enough terms
//   (kMinSharedBaseTerms, kMinSharedTerms), in a run whose idle threads have
//   come to help (run.point_work), shares the blocks of points out: each
//   block forms its own sums (the per-point sums are independent) and notes
//   its own flags; detection, reports and the History values are committed
//   afterwards on the section's thread, in the literal order.
// - Carried sums, once a run's idle threads have come to help a
//   section of kMinCarriedBlocks blocks or more whose elapsed times go by
//   whole steps (S > 0, no wrap) and whose c2 rows of every distance fit the
//   c2 cache. The base sums depend only on the step, and a step's switched
//   sums are the sum over the events in their order, the events of earlier
//   steps first; so the sums of every later step can be formed ahead, group
//   of events after group, with the same adds. The section's own thread
//   goes on step by step (detection, the commit, reports, the History, each
//   new group posted as soon as it is recorded) while the helpers keep the
//   sums of all later steps (cells_, base_cells_): the work is cut into
//   pairs of a block of points and a tile of kTileSteps steps, and whoever
//   takes a pair forms its base sums once and then adds every group posted
//   since, in order. A step waits only for the pairs of its own tile, which
//   its thread works on itself meanwhile; a pair taken after several
//   groups were posted adds them all in one go.
//   The terms come from their own term rows by (event point, distance),
//   formed block by block by the first thread that needs them (the c2
//   rows, the sines and the order of every term and add as in the term
//   rows above; factor rows where there is no room). A point that reports
//   has its sum formed again event by event for its partial sums.
//   Conditions: one flagged while a step's base sums or the c2 rows of its
//   groups are formed has that step evaluated literally (those rows are not
//   formed again); one flagged while a pair adds groups marks the steps it
//   added to, whose sums are then formed again by the shared steps, which
//   tell whether the step itself raises anything.
// - Modes whose factor is negligible are not formed. With a positive elapsed
//   time (or StepTime) the exponent falls with k, so once |c| < 2^-1140 every
//   later mode's |c| is below it too; every term of those modes is at most
//   |c| (the sines are within [-1, 1]), rounds to a zero double and leaves
//   the sum as it is (a sum starts at +0 and never becomes -0), and none of
//   their operations can flag an error. The same holds for g of the base
//   field, against |g| < 2^-1140 |L|.
// - SeriesTerm is not kept: it is the literal evaluation's scratch for the
//   term being added, and nothing the run shows (lines, errors, History, the
//   fields, ModeIndex) reads it, so rebuilding the last term of every sum
//   would cost a term per point and show nothing.
// - The factors and sums are formed quietly. Where any floating condition
//   was flagged in a step, that step is replayed with the literal evaluation
//   from the state it started from, so the first error, its message and the
//   lines before it are those of the literal run. The checked parts that can
//   raise (detection, reports, the combined history value) run in the literal
//   order after the quiet parts of the step were found clean.
//
// Memory, per section evaluation (one per thread of the run; 16 bytes per
// 80-bit value): the sines and the base factors 2 x 16 K D bytes (at most
// kMaxFactorEntries values each, beyond which the section is evaluated
// literally); the c2 cache 16 D M bytes, M the modes kept summed over the
// elapsed times met (M <= 1000 K, and far less once the negligible modes are
// cut), at most kMaxCacheEntries values of each kind, split pairs (16 bytes
// as well) or 80-bit values (elapsed times met after it is full have their
// rows formed afresh for each use); the term cache 8 D^2 M bytes,
// at most kMaxTermEntries doubles; and the partial sums of the points that
// report 8 x (reporting points) x SwitchCount bytes (at most
// kMaxPartialEntries; beyond, the step is evaluated literally); with
// carried sums 2 x 8 x 8 x (blocks of points) x 1001 bytes for the
// base and switched sums of every step, and their term rows, 8 M D bytes
// per event point and distance reached (at most kMaxCarriedTermEntries
// doubles), both charged to the budget like the term cache; for a small
// section the table 8 x 1000 K D^2 bytes (at most kMaxSmallTableEntries
// doubles, 2 MB at K = 4, D = 8) in place of the term cache. The term
// cache and the small table are charged to the computation's CacheBudget,
// shared by all its threads, so together they stay within it whatever the
// number of threads. Every cache takes memory as it fills (CacheArray,
// ChunkedTerms), never its cap up front.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/fast/cache_array.h"
#include "engine/fast/cache_budget.h"
#include "engine/fast/chunked_terms.h"
#include "engine/fast/sum_strategy.h"
#include "engine/model/section_run.h"
#include "engine/numbers/x87.h"

namespace furnace {

// A c2 value kept as two doubles whose sum it is exactly: the 80-bit value
// is then a plain load and an exact add, where a load of the 80-bit format
// costs several times that.
struct SplitFactor {
  double hi, lo;
};

class FastSectionSteps {
 public:
  static constexpr std::size_t kMaxFactorEntries = std::size_t{1} << 20;
  static constexpr std::size_t kMaxCacheEntries = std::size_t{1} << 21;
  static constexpr std::size_t kMaxTermEntries = std::size_t{1} << 23;
  static constexpr std::size_t kMaxCarriedTermEntries = std::size_t{1} << 23;
  static constexpr std::size_t kMaxPartialEntries = std::size_t{1} << 22;
  // A step shares its blocks of this many points out (run.point_work) once
  // it forms at least kMinSharedTerms terms in a phase: below that the
  // hand-over costs more than it saves.
  static constexpr int kBlockPoints = 8;
  static constexpr double kMinSharedTerms = 1 << 15;
  // The base field's terms each divide, so fewer of them pay the hand-over.
  static constexpr double kMinSharedBaseTerms = 1 << 12;
  // Carried sums (below) for sections of at least this many blocks:
  // with fewer, the shared steps with their term rows measured as fast or
  // faster (scripts/bench --heavy: "one section with D = 16", "D = 16 in
  // every section").
  static constexpr int kMinCarriedBlocks = 3;
  // The small-section way of summing (see above): at most this many points
  // and this many doubles in its table.
  static constexpr int kSmallPoints = 8;
  static constexpr std::size_t kMaxSmallTableEntries = std::size_t{1} << 19;

  // The term rows and the small-section table take their bytes from
  // `budget`, shared with other evaluations, when one is given; without one
  // only the caps below apply. (The c2 cache is not charged: without it every
  // group's rows would be formed again in every step, so it is part of what
  // a section needs, like its sines.)
  explicit FastSectionSteps(CacheBudget* budget = nullptr) : budget_(budget) {}
  // Whether sums of term rows may be formed four points at a time where the
  // processor allows (the default; the same sums either way, see
  // engine/fast/wide_adds.h), or with the x87 only.
  void AllowFourLaneAdds(bool allow) { allow_four_lanes_ = allow; }
  // At most `entries` partial sums are kept for the points that report in a
  // step (kMaxPartialEntries unless set); a step that needs more is
  // evaluated literally.
  void LimitPartialSums(std::size_t entries) { max_partial_entries_ = entries; }
  // Each c2 cache grows to at most `entries` values (kMaxCacheEntries unless
  // set) beyond the room it starts with; the rows of elapsed times met once
  // it is full are formed at each use.
  void LimitCacheEntries(std::size_t entries) { max_cache_entries_ = entries; }
  // Carried sums (see above) start at step `step` at the earliest
  // (1 unless set), for sections of `min_blocks` blocks or more, where the
  // section allows them.
  void CarrySumsFrom(int step, int min_blocks = kMinCarriedBlocks) {
    carried_from_ = step;
    carried_min_blocks_ = std::max(min_blocks, 2);
  }
  // Which strategies Run may take (engine/fast/sum_strategy.h): every one
  // where its precondition holds unless set.
  void ChooseStrategies(StrategyChoice choice) { choice_ = choice; }
  // The steps whose sums each strategy formed, over every Run of this
  // object: a step replayed literally counts as Literal (and as the way
  // that flagged), a section evaluated literally as a whole counts its
  // steps once it is complete, and a step without events counts nowhere.
  const StrategySteps& Steps() const { return steps_; }
  // For tests: an invalid operation is raised where the carried sums
  // of step `base_step` have their base sums formed, and where groups are
  // added to the sums of `switched_step`, as a fault there would raise it
  // (0: nowhere). Checked once per pair of a block and a tile, outside the
  // loops over steps and events.
  void PlantConditions(int base_step, int switched_step) {
    planted_base_ = base_step;
    planted_switched_ = switched_step;
  }
  // The steps of the last Run that were evaluated literally after a flagged
  // condition or for want of room, and those whose carried sums
  // were formed again step by step after a flagged condition.
  int StepsReplayed() const { return replayed_; }
  int StepsSummedAgain() const { return summed_again_; }
  ~FastSectionSteps();
  FastSectionSteps(const FastSectionSteps&) = delete;
  FastSectionSteps& operator=(const FastSectionSteps&) = delete;

  // Runs all steps of the section set up in `state`. When run.cancel becomes
  // true the run stops at the next step with SectionCancelled; run.observer,
  // if any, sees every completed step.
  void Run(SectionState& state, const SectionRun& run);

 private:
  // The c2 rows of one elapsed time, by blocks of points, for k = 1..modes.
  struct FactorRows {
    int modes = 0;
    const Extended* rows = nullptr;      // the rows, or null
    const SplitFactor* split = nullptr;  // or the rows split, or null
    int id = -1;  // the cache entry, or -1 when the rows are not cached
    bool found() const { return rows != nullptr || split != nullptr; }
  };
  struct CacheEntry {
    std::size_t offset = 0;
    int modes = -1;  // -1: not formed yet
    int id = -1;
    bool split = false;  // the rows are in split_cache_, else in cache_
  };
  FactorRows RowsOf(const CacheEntry& entry) const;

  bool PrepareSectionFactors(const SectionState& s, const SectionRun& run);
  void Step(SectionState& s, const SectionRun& run, int t);
  void ReplayStep(SectionState& s, const SectionRun& run, int t, int first_event);
  // The rows of one elapsed time as FormRows forms them: the factor c of
  // each kept mode, and the c2 rows by blocks.
  struct RowScratch {
    std::vector<Extended> factors;
    std::vector<Extended> rows;
  };
  int BlockCount() const { return (D_ + kBlockPoints - 1) / kBlockPoints; }
  int BlockWidth(int b) const { return std::min(kBlockPoints, D_ - b * kBlockPoints); }
  // Shares the blocks out: sums_of_block(b, sums) forms block b's sums into
  // `sums`, which go to acc_; true when no block (nor this thread) flagged.
  template <class F>
  bool SharedSums(int blocks, F&& sums_of_block);
  // The one place where the strategies are chosen: at the start of a
  // section (Literal, SmallTable or StepRows), before step t once events
  // were noted (CarriedSums from t on, or not), and for step t's switched
  // sums or base field of `work` terms (SharedBlocks or not). Each
  // strategy's precondition is beside it in the source.
  enum class ChoicePoint { Section, BeforeStep, SwitchedSums, BaseField };
  SumStrategy Choose(ChoicePoint at, int t, double work) const;
  bool SmallTableFits() const;
  bool CarriedSumsFit(int t) const;
  bool SharedBlocksFit(double work, double min_work) const;
  bool QuietBaseField(const SectionState& s);
  // The base factors p of points j_begin + 1..j_begin + n at `step_time`,
  // into factors[(k - 1) * n + j]; returns the modes kept.
  int BaseFactors(Extended step_time, int j_begin, int n, Extended* factors) const;
  // The base field of step t from acc_ into the state, with detection and
  // the History value; then which points report (reporting_), and whether
  // any does.
  void CommitBaseField(SectionState& s, const SectionRun& run, int t);
  bool NoteReportingPoints(const SectionState& s, const SectionRun& run, int t);
  // The sums of step t from cells by block (cells_ or base_cells_) into acc_.
  void GatherCells(const std::vector<double>& cells, int t);
  // The base sums of n points into acc[0..n), from their factors p of mode
  // k at factors[(k - 1) * stride], for modes 1..modes.
  void BaseSums(const Extended* factors, std::size_t stride, int modes, int n, double* acc) const;
  bool QuietSwitchedSums(const SectionState& s, int t, bool keep_partials);
  // The rows of partial_ for the points that report (reporting_), for
  // `events` events; false when they would be more than allowed.
  bool PreparePartials(int events);
  // The term rows of the group with `rows` and event point p and their
  // modes (in `modes`), formed the first time while they fit; null when the
  // event sums factor rows.
  const double* TermRows(const FactorRows& rows, int p, int& modes);
  // The term rows already formed and their modes (in `modes`), else null.
  const double* KnownTerms(const FactorRows& rows, int p, int& modes) const;
  // Forms the switched sums of the points of blocks b_begin..b_end-1 into
  // acc[0..), and the term rows it meets; acc has room for the whole blocks.
  // The adds of term rows are made by `adds` (X87Adds or FourLaneAdds; see
  // WithAdds), here and in the two below.
  template <class Adds>
  void SumPoints(const SectionState& s, int b_begin, int b_end, bool keep_partials,
                 RowScratch& scratch, double* acc, Adds adds);
  // The switched sums of block b (of kN points) of a shared step into
  // acc[0..kN) (with room for kBlockPoints), as SumPoints forms them, with
  // the work of each event written for the block's width. It uses the term
  // rows formed before and writes only the block's own partial sums, so
  // blocks run side by side.
  template <int kN, class Adds>
  void SumBlock(const SectionState& s, int b, bool keep_partials, RowScratch& scratch, double* acc, Adds adds);
  void SumSharedBlock(const SectionState& s, int b, bool keep_partials, RowScratch& scratch, double* acc);
  // The switched sums of a small section into acc_, D == kD.
  template <int kD, class Adds>
  void SmallSectionSums(const SectionState& s, int t, bool keep_partials, Adds adds);
  // Forms the small table's rows of distance d (in steps) for the events of
  // a group that records at `first` (their shared SwitchTime).
  void FormSmallRows(const SectionState& s, int d, int first);
  FactorRows CachedRows(int slot, Extended elapsed);
  // Grows both c2 caches (within kMaxCacheEntries) to hold `entries` more
  // rows of K modes, so that forming them moves neither.
  void ReserveCacheRows(std::size_t entries);
  // The room the caches start a section with; they grow as they fill.
  static constexpr std::size_t kFirstCacheEntries = 4096;
  void NoteNewEvents(int first, int last, int t);
  // Forms the c2 rows of `elapsed` into out.rows, by blocks; returns the
  // modes kept.
  int FormRows(Extended elapsed, RowScratch& out) const;
  void CommitSwitchedSums(SectionState& s, const SectionRun& run, int t);
  // Carried sums: whether they may start at step t (and, if so,
  // started: the bytes of their sums taken, the groups noted so far posted
  // from step t); the steps t..kStepCount then run in CarriedSteps while
  // the helpers add the posted groups. CarriedStep is Step for them.
  bool StartCarriedSums(const SectionState& s, int t);
  void CarriedSteps(SectionState& s, const SectionRun& run, int t);
  void CarriedStep(SectionState& s, const SectionRun& run, int t);
  // Posts the groups not yet posted, to be added to steps from..kStepCount;
  // group g so: its c2 rows of every distance it reaches formed and its
  // term rows reserved first (a condition flagged while forming the rows
  // has the step evaluated literally).
  void PostNewGroups(const SectionState& s, int from);
  void PostGroup(const SectionState& s, std::size_t g, int from);
  // Takes one pair (a block of points and a tile of steps) with work left,
  // from tile `tile` on, and does its work: its base sums, then the groups
  // posted since. False when there was none to take.
  bool TakePair(int tile, int start, std::vector<Extended>& scratch);
  void WorkOnPair(int q, std::vector<Extended>& scratch);
  // Waits until the pairs of step t's tile have their base sums and the
  // first `groups` posted groups added, working on them meanwhile.
  void WaitForStep(int t, int groups);
  // The base sums of block b at steps first..last, into the pair's sums,
  // the base factors of a step formed in `factors` (K x kBlockPoints); a
  // flagged condition marks its step.
  void CarriedBaseSums(int b, int first, int last, std::vector<Extended>& factors);
  // Adds `group`'s terms of steps first..last to the sums of block b (of kN
  // points).
  struct PostedGroup {
    int first, end, step, from;
  };
  template <int kN, class Adds>
  void AddGroupTerms(const PostedGroup& group, int b, int first, int last, Adds adds);
  // Takes room for the carried term rows of event point p at distances
  // d_begin..d_end (in steps) that have none yet, while they fit.
  void ReserveCarriedTerms(int p, int d_begin, int d_end);
  // The carried term rows of block b for event point p at one distance,
  // whose start is `at` and whose block's state is `formed` (see
  // carried_term_at_ below), formed now if no one did yet from `entry`, that
  // distance's c2 rows; null where there are none (no room, or another
  // thread is forming them).
  const double* CarriedTerms(const std::atomic<std::size_t>& at, std::atomic<unsigned char>& formed, int p, int b,
                             const CacheEntry& entry);
  // The switched sums of step t from the carried sums (false where flagged,
  // as QuietSwitchedSums).
  bool CarriedStepSums(const SectionState& s, int t, bool keep_partials);
  static std::size_t CellAt(int b, int t) {
    return (static_cast<std::size_t>(b) * (kStepCount + 1) + t) * kBlockPoints;
  }
  double* CarriedCell(int b, int t) { return &cells_[CellAt(b, t)]; }
  double* BaseCell(int b, int t) { return &base_cells_[CellAt(b, t)]; }
  Extended Sine(int k, int i) const { return sine_[static_cast<std::size_t>(k - 1) * D_ + (i - 1)]; }

  // Whether a cache may grow to `bytes` in all: the bytes it has touched
  // so far stay charged to the budget for the life of this object, since
  // they stay resident and are used again by later sections.
  bool Charge(std::size_t& charged, std::size_t bytes);

  CacheBudget* budget_ = nullptr;
  std::size_t terms_charged_ = 0, small_charged_ = 0, carried_charged_ = 0;
  PointWork* point_work_ = nullptr;
  bool allow_four_lanes_ = true;
  std::size_t max_partial_entries_ = kMaxPartialEntries;
  std::size_t max_cache_entries_ = kMaxCacheEntries;
  bool wide_adds_ = false;  // sums of term rows four points at a time (WideAddsUsable)
  std::vector<RowScratch> block_scratch_;  // scratch_ of each shared block
  int D_ = 0;
  int K_ = 0;
  double L_ = 0;
  // Whether the negligible modes may be left out (every sine within [-1, 1]).
  bool may_cut_modes_ = false;
  // sine_[k][i]: sin(((k * pi) * PointPos[i]) / L), k = 1..K, i = 1..D.
  std::vector<Extended> sine_;
  // decay_[k]: ((k * -pi) * A) / L times ((k * pi) * A) / L.
  std::vector<Extended> decay_;
  Extended two_over_L_ = 0;
  // Base field of the step: p_[k][j] = s_j * g for k = 1..base_modes_.
  std::vector<Extended> p_;
  int base_modes_ = 0;
  std::vector<double> acc_;  // this step's sums, [j - 1]
  // The c2 cache: elapsed time -> offset and modes in cache_ (modes -1: not
  // formed yet); by d for an elapsed time d * S, else by the time itself.
  std::int32_t S_ = 0;
  std::vector<CacheEntry> slot_entry_;
  std::unordered_map<std::int64_t, CacheEntry> cache_index_;
  int entries_ = 0;
  // The term cache: for a cached elapsed time and an event point p, the
  // terms themselves as doubles, by blocks, formed the first time that
  // pair occurs while kMaxTermEntries allow; term_slots_[id * D + p - 1]
  // holds their offset in terms_ (kNoTerms: none) and the modes kept.
  static constexpr std::size_t kNoTerms = ~std::size_t{0};
  struct TermSlot {
    std::size_t offset = kNoTerms;
    int modes = 0;
  };
  bool FormTermRows(const FactorRows& rows, int p, TermSlot& slot);
  // The terms of block b for event point p from `rows`, [k - 1][j] for the
  // rows' modes, into out.
  void FormTermBlock(const FactorRows& rows, int p, int b, double* out) const;
  std::vector<TermSlot> term_slots_;
  std::vector<char> has_terms_;  // [id]: whether any term rows of id were formed
  CacheArray<double> terms_;
  bool terms_full_ = false;  // no term rows are formed any more
  CacheArray<Extended> cache_;
  CacheArray<SplitFactor> split_cache_;  // the entries whose values all split
  // The groups of events: events first..end-1 were recorded at `step` and
  // share SwitchTime, so their elapsed time; and the rows of each this step.
  struct Group {
    int first, end, step;
  };
  std::vector<Group> groups_;
  std::vector<FactorRows> group_rows_;  // rows == nullptr: formed at each use
  bool never_wraps_ = false;
  RowScratch scratch_;  // rows of a group that is not cached
  std::vector<SplitFactor> split_scratch_;
  std::vector<double> term_scratch_;  // term rows while they are formed
  // The small-section table: the rows of distance d start at
  // small_offset_[d] (kNoTerms: not formed yet), those of event point p at
  // (p - 1) * small_stride_[d] after it, [k - 1][j - 1], in
  // small_modes_[d * D + p - 1] modes (trailing all-zero modes left out).
  bool small_ = false;
  std::vector<std::size_t> small_offset_;
  std::vector<int> small_stride_;
  std::vector<int> small_modes_;
  std::vector<double> small_table_;
  // Carried sums: cells_[b][t][j] the switched sums of block b at
  // step t and base_cells_[b][t][j] its base sums, from step carried_start_
  // on; replay_flagged_[t]: a condition was flagged while its base sums or
  // the c2 rows its groups use were formed, carried_flagged_[t]: while a
  // pair added groups to steps among which t was. The steps go by tiles of
  // kTileSteps from carried_start_; pair q = tile * blocks + b is the
  // block's sums in the tile: pairs_[q] says whether its base sums are
  // formed and how many of the posted groups (posted_[0..posted_count_))
  // were added to it.
  static constexpr int kTileSteps = 32;
  // The helpers that may join one section's carried sums.
  static constexpr int kMostHelpers = 64;
  struct alignas(64) Pair {
    std::atomic<bool> busy{false};
    std::atomic<bool> base_done{false};
    std::atomic<int> added{0};
  };
  int TileOf(int t) const { return (t - carried_start_) / kTileSteps; }
  bool carried_ = false;
  int carried_from_ = 1;
  int carried_min_blocks_ = kMinCarriedBlocks;
  int planted_base_ = 0, planted_switched_ = 0;
  StrategyChoice choice_;
  StrategySteps steps_;
  int replayed_ = 0, summed_again_ = 0;
  int carried_start_ = 0;
  int tiles_ = 0;
  std::vector<double> cells_;
  std::vector<double> base_cells_;
  std::unique_ptr<std::atomic<bool>[]> carried_flagged_, replay_flagged_;
  std::unique_ptr<Pair[]> pairs_;
  std::vector<std::vector<Extended>> pair_scratch_;  // [chunk of the helpers' job]
  std::unique_ptr<PostedGroup[]> posted_;
  std::unique_ptr<std::int32_t[]> posted_points_;  // [e]: SwitchPoint[e] of a posted group
  std::atomic<int> posted_count_{0};
  std::atomic<int> current_tile_{0};
  std::atomic<bool> carried_done_{false};
  std::size_t added_ = 0;  // groups_[0..added_) were posted
  // Carried term rows: for the i-th event point met (carried_point_[p] = i,
  // else -1) and distance d, the terms start at carried_terms_[
  // carried_term_at_[i * (kStepCount + 1) + d]] (kNoTerms: none), laid out
  // as the term rows, in the modes of that distance's c2 rows (none left
  // out); carried_formed_[(i * (kStepCount + 1) + d) * blocks + b]: block b
  // of them is not formed (0), being formed (1) or formed (2), by the first
  // thread that adds it. Distances [reach.first, reach.second] of point i
  // were reserved.
  ChunkedTerms carried_terms_;
  std::size_t carried_terms_used_ = 0;
  bool carried_terms_full_ = false;
  std::vector<int> carried_point_;
  std::size_t carried_points_room_ = 0;  // points the two arrays below hold
  std::unique_ptr<std::atomic<std::size_t>[]> carried_term_at_;
  std::unique_ptr<std::atomic<unsigned char>[]> carried_formed_;
  std::vector<std::pair<int, int>> carried_reach_;
  std::vector<std::size_t> carried_seen_;  // [p]: the last group that reserved for p, plus one
  std::vector<char> reporting_;                 // points whose value reached T
  std::vector<int> partial_slot_;               // [j]: row of partial_, or -1
  std::vector<double> partial_;                 // [slot][e - 1]: SwitchField after e
};

}  // namespace furnace

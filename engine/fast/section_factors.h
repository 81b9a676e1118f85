#pragma once
// The factors every strategy of a section's sums shares: the sines, the
// decay, the base factors, the c2 cache and the term rows, with the bytes
// the optional caches take from the CacheBudget. The c2 cache and the term
// rows live in FactorTables (factor_tables.h), shared through the run's
// FactorStore (factor_store.h) by every section of the same geometry on
// whatever thread; this class forms their entries.
//
// How they stay identical to the literal evaluation:
// - The factors of a term depend on fewer indices than the term: the sines
//   only on (k, point), the exponential factor g of the base field only on
//   (k, step), the factor c of the switched sources only on (k, StepTime -
//   SwitchTime[e]), and c2 = (sine of point j) * c only on (k, elapsed time,
//   j). They are formed once, in 80 bits, by the formulas of
//   engine/model/model_formulas.h; the last factor of every term (the
//   source's sine) is applied on the fly, so every term is formed in the
//   written order and rounded to double.
// - The c2 cache: each group of events reads the c2 rows of its elapsed
//   time from an entry formed the first time that elapsed time occurs, in
//   this section or another of its geometry (the values are the same). An
//   elapsed time depends only on the distance in steps (and, where StepTime
//   wraps, on the wrap), so the cache holds at most a few thousand entries,
//   each of modes x D values. An entry whose c2 values all split exactly
//   into two doubles keeps the pairs (SplitFactor), which load faster than
//   80-bit values.
// - An event's terms come from one of two sources, picked per event
//   (TermRows, KnownTerms):
//   - term rows: the terms themselves, as doubles, cached by (elapsed time,
//     event point) the first time the pair occurs, while kMaxTermEntries
//     allow. A term is then one load and one add.
//   - factor rows: the c2 rows times the event point's sine, formed on the
//     fly (one multiply and one store more per term). Used once the term
//     cache is full; its working set is the c2 rows of the group, which the
//     events of the group share, so it stays in cache at any D and K.
//   The terms and their order are the same either way.
// - Rows over the points (the c2 rows, the term rows) are stored by blocks
//   of kBlockPoints points: the rows of block b, [k - 1][j - 1 - 8b], come
//   one after another and start on a cache line, so that the terms of one
//   block of points are read contiguously.
// - Modes whose factor is negligible are not formed. With a positive elapsed
//   time (or StepTime) the exponent falls with k, so once |c| < 2^-1140 every
//   later mode's |c| is below it too; every term of those modes is at most
//   |c| (the sines are within [-1, 1]), rounds to a zero double and leaves
//   the sum as it is (a sum starts at +0 and never becomes -0), and none of
//   their operations can flag an error. The same holds for g of the base
//   field, against |g| < 2^-1140 |L|.
// - Everything here is formed quietly (flags noted, nothing raised): the
//   step that flagged is replayed literally (fast_section_steps.h). An
//   entry of the shared tables keeps the condition flagged while it was
//   formed and raises it again at every use, so that a step of any section
//   that uses it is replayed as the step that formed it. (The literal run
//   forms the same values in that step, so a real condition ends the
//   section there.)
//
// Memory (16 bytes per 80-bit value): the sines and the base factors
// 2 x 16 K D bytes (at most kMaxFactorEntries values each, beyond which the
// section is evaluated literally); the c2 cache 16 D M bytes, M the modes
// kept summed over the elapsed times met (M <= 1000 K, and far less once the
// negligible modes are cut), at most kMaxCacheEntries values of each kind,
// split pairs or 80-bit values (elapsed times met after it is full have
// their rows formed afresh for each use), and 16 D bytes of term slots per
// elapsed time; the term rows 8 D^2 M bytes, at most kMaxTermEntries
// doubles. Both are held once per geometry (FactorStore), not per thread.
// The optional caches (the term rows, the small table and the carried sums)
// are charged to the CacheBudget through a CacheAccount each, the one place
// that takes bytes from it (Charge here for this section's own); every cache
// takes memory as it fills (ChunkedTerms, CacheArray), never its cap up
// front.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/fast/cache_array.h"
#include "engine/fast/cache_budget.h"
#include "engine/fast/factor_store.h"
#include "engine/fast/factor_tables.h"
#include "engine/model/section_run.h"
#include "engine/numbers/elementary_functions.h"
#include "engine/numbers/x87.h"

namespace furnace {

// Raises the x87's invalid-operation flag, as 0 / 0 does: a condition kept
// with a cache entry, or planted by a test.
inline void RaiseInvalidOperation() {
  volatile Extended zero = 0;
  volatile Extended quotient = detail::QuietInstructions::Div(zero, zero);
  (void)quotient;
}

// The value hi + lo: exact, since the pair was split from it.
inline Extended Joined(const SplitFactor& f) { return static_cast<Extended>(f.hi) + f.lo; }
// The 80-bit value of a c2 entry, kept as is or split.
inline Extended FactorOf(const Extended& v) { return v; }
inline Extended FactorOf(const SplitFactor& f) { return Joined(f); }

// The c2 rows of one elapsed time, by blocks of points, for k = 1..modes.
struct FactorRows {
  int modes = 0;
  const Extended* rows = nullptr;      // the rows, or null
  const SplitFactor* split = nullptr;  // or the rows split, or null
  const CacheEntry* entry = nullptr;   // the cache entry, or null when the rows are not cached
  TermSlot* terms = nullptr;           // the entry's term slots
  bool found() const { return rows != nullptr || split != nullptr; }
};

// The c2 value i of cached rows, split or 80-bit.
inline Extended FactorAt(const FactorRows& rows, std::size_t i) {
  return rows.split != nullptr ? Joined(rows.split[i]) : rows.rows[i];
}

// The rows of one elapsed time as FormRows forms them: the factor c of each
// kept mode, and the c2 rows by blocks.
struct RowScratch {
  std::vector<Extended> factors;
  std::vector<Extended> rows;
};

// The optional caches, each charged to the budget on its own account.
enum class ChargedCache { TermRows, SmallTable, CarriedSums };

class SectionFactors {
 public:
  static constexpr std::size_t kMaxFactorEntries = std::size_t{1} << 20;
  static constexpr std::size_t kMaxCacheEntries = std::size_t{1} << 21;
  static constexpr std::size_t kMaxTermEntries = FactorTables::kMaxTermEntries;
  static constexpr int kBlockPoints = 8;
  static constexpr std::size_t kNoTerms = FactorTables::kNoTerms;

  // The caches take their bytes from `budget`, shared with other
  // evaluations, when one is given; without one only their caps apply.
  // The c2 cache and the term rows are the tables of `store` for the
  // section's geometry when one is given, else this object's own.
  // (The c2 cache is not charged: without it every group's rows would be
  // formed again in every step, so it is part of what a section needs, like
  // its sines; its values have caps of their own.)
  explicit SectionFactors(CacheBudget* budget, FactorStore* store = nullptr)
      : budget_(budget), store_(store), accounts_{CacheAccount(budget), CacheAccount(budget), CacheAccount(budget)} {}
  ~SectionFactors() { Release(); }
  SectionFactors(const SectionFactors&) = delete;
  SectionFactors& operator=(const SectionFactors&) = delete;

  // Each c2 cache grows to at most `entries` values (kMaxCacheEntries unless
  // set) beyond the room it starts with.
  void LimitCacheEntries(std::size_t entries) { max_cache_entries_ = entries; }
  std::size_t MaxCacheEntries() const { return max_cache_entries_; }

  // The sines and the decay of the section set up in `state`; false when the
  // literal evaluation faults in its first step (a flag raised here) or the
  // tables would exceed kMaxFactorEntries values: the section is then
  // evaluated literally.
  bool Prepare(const SectionState& state, const SectionRun& run);
  // The c2 cache and the term rows of the section prepared: those of its
  // geometry in the store (held until Release), or this object's own,
  // emptied.
  void Reset();
  // Lets go of the store's tables (the section is done).
  void Release();
  // For tests: an invalid operation is raised where the c2 rows of elapsed
  // time `rows_distance` steps are formed, and where the term rows of
  // `terms_distance` steps are, as a fault there would raise it (0:
  // nowhere).
  void PlantRowsCondition(int rows_distance, int terms_distance) {
    planted_distance_ = rows_distance;
    planted_terms_distance_ = terms_distance;
  }
  // The distance of the c2 rows planted, for the small table's rows formed
  // from them (0: none).
  int PlantedRowsDistance() const { return planted_distance_; }
  // For tests: the small table's rows of distance `distance`, once formed,
  // are published only after another thread formed those of the next
  // distance (or after a second), as a slow thread would hold them (0:
  // nowhere).
  void PlantHeldRows(int distance) { held_distance_ = distance; }
  int PlantedHeldDistance() const { return held_distance_; }

  int D() const { return D_; }
  int K() const { return K_; }
  std::int32_t S() const { return S_; }
  bool NeverWraps() const { return never_wraps_; }
  int BlockCount() const { return (D_ + kBlockPoints - 1) / kBlockPoints; }
  int BlockWidth(int b) const { return std::min(kBlockPoints, D_ - b * kBlockPoints); }
  Extended Sine(int k, int i) const { return sine_[static_cast<std::size_t>(k - 1) * D_ + (i - 1)]; }
  // The sines of source point p by mode: mode k at [(k - 1) * D()].
  const Extended* SinesOf(int p) const { return &sine_[p - 1]; }

  // The base factors p of points j_begin + 1..j_begin + n at `step_time`,
  // into factors[(k - 1) * n + j]; returns the modes kept.
  int BaseFactors(Extended step_time, int j_begin, int n, Extended* factors) const;
  // The base sums of n points into acc[0..n), from their factors p of mode
  // k at factors[(k - 1) * stride], for modes 1..modes.
  void BaseSums(const Extended* factors, std::size_t stride, int modes, int n, double* acc) const;
  // The base factors of the whole section at the step time (BaseFactors),
  // kept for BaseSums; their modes.
  int FormBaseFactors(Extended step_time) {
    base_modes_ = BaseFactors(step_time, 0, D_, base_factors_.data());
    return base_modes_;
  }
  const Extended* BaseFactorsOfStep() const { return base_factors_.data(); }
  int BaseModes() const { return base_modes_; }

  // Forms the c2 rows of `elapsed` into out.rows, by blocks; returns the
  // modes kept.
  int FormRows(Extended elapsed, RowScratch& out) const;
  // An upper bound of the modes FormRows keeps, summed over the elapsed
  // times d * S for d = 1..distances (S > 0 without a wrap), or `limit` if
  // that is less. It assumes, as a bound can, that |c| of a mode falls with
  // the elapsed time (its exponent does); a user that writes the rows into
  // room of this size checks the room.
  std::size_t KeptModeRowsBound(int distances, std::size_t limit) const;
  // The cached rows of an elapsed time: by slot (its distance in steps, or
  // 0 for S = 0) where StepTime never wraps (slot >= 0), else by the time
  // itself; formed now if they are not yet (by this thread, or by another
  // that is forming them: this one waits). Rows the full cache could not
  // keep have no entry and live in a scratch the next call overwrites. The
  // condition of a flagged entry is raised.
  FactorRows CachedRows(int slot, Extended elapsed);
  // The cache entry of slot `slot` (see CacheEntry::Formed; cached rows
  // never move).
  const CacheEntry& SlotEntry(int slot) const { return tables_->Slot(slot); }
  // The rows of a formed entry (its condition not raised: RowsInto does).
  static FactorRows RowsOf(const CacheEntry& entry) {
    FactorRows rows;
    RowsFrom(entry, rows);
    return rows;
  }
  // The rows of a formed entry into `rows`, field by field (a whole-struct
  // copy through the stack stalls in the loop over a step's groups), the
  // condition flagged while they were formed raised again.
  static void RowsInto(const CacheEntry& entry, FactorRows& rows) {
    if (entry.flagged) RaiseInvalidOperation();
    RowsFrom(entry, rows);
  }

  // The term rows of `rows` for event point p and their modes (in
  // `modes`), formed the first time while they fit, from any thread; null
  // when the event sums factor rows (also while another thread forms them).
  // The condition of flagged rows is raised.
  // (Here, like RowsOf and KnownTerms, so that the loops over events inline
  // them.)
  const double* TermRows(const FactorRows& rows, int p, int& modes) {
    if (rows.entry == nullptr) return nullptr;
    TermSlot& slot = rows.terms[p - 1];
    const unsigned char state = slot.state.load(std::memory_order_acquire);
    if (state == kFormedEntry) {
      modes = slot.modes;
      return slot.terms;
    }
    return state == kFlaggedEntry ? FlaggedTerms(slot, modes) : FormTermRows(rows, p, slot, modes);
  }
  // The term rows already formed and their modes (in `modes`), else null.
  const double* KnownTerms(const FactorRows& rows, int p, int& modes) const {
    // Most elapsed times have no term rows at all once the cache is full:
    // they are told by one flag per elapsed time, without a look at the
    // index.
    if (!AnyTerms(rows)) return nullptr;
    const TermSlot& slot = rows.terms[p - 1];
    const unsigned char state = slot.state.load(std::memory_order_acquire);
    if (state == kFormedEntry) {
      modes = slot.modes;
      return slot.terms;
    }
    return state == kFlaggedEntry ? FlaggedTerms(slot, modes) : nullptr;
  }
  // Whether any term rows of `rows` were formed.
  bool AnyTerms(const FactorRows& rows) const {
    return rows.entry != nullptr && rows.entry->has_terms.load(std::memory_order_acquire);
  }
  bool TermsFull() const { return tables_->TermsFull(); }
  // The tables of the section's geometry (Reset), for the small table's rows.
  FactorTables& Tables() const { return *tables_; }
  // The terms of block b for event point p from `rows`, [k - 1][j] for the
  // rows' modes, into out.
  void FormTermBlock(const FactorRows& rows, int p, int b, double* out) const;

  // Whether `cache` may grow to `bytes` in all: the bytes it has touched so
  // far stay charged to the budget for the life of this object, since they
  // stay resident and are used again by later sections. (The shared term
  // rows are charged on their tables' account.)
  bool Charge(ChargedCache cache, std::size_t bytes) {
    return accounts_[static_cast<int>(cache)].Charge(bytes);
  }

 private:
  static void RowsFrom(const CacheEntry& entry, FactorRows& rows) {
    rows.modes = entry.modes;
    rows.entry = &entry;
    rows.terms = entry.terms;
    rows.rows = entry.split ? nullptr : entry.rows;
    rows.split = entry.split ? entry.split_rows : nullptr;
  }
  // Term rows whose condition is raised again at each use.
  static const double* FlaggedTerms(const TermSlot& slot, int& modes) {
    RaiseInvalidOperation();
    modes = slot.modes;
    return slot.terms;
  }
  const double* FormTermRows(const FactorRows& rows, int p, TermSlot& slot, int& modes);
  // Forms the rows of `elapsed` into the claimed `entry`, or into the
  // scratch when they do not fit (the entry is then unclaimed).
  FactorRows FormEntry(CacheEntry& entry, int slot, Extended elapsed);
  // Whether mode k is left out at `elapsed` (> 0), by the cut of FormRows.
  bool NegligibleAt(int k, Extended elapsed) const;
  // The room the caches start a section with; they grow as they fill.
  static constexpr std::size_t kFirstCacheEntries = 4096;

  CacheBudget* budget_ = nullptr;
  FactorStore* store_ = nullptr;
  CacheAccount accounts_[3];  // by ChargedCache
  // The tables in use: the store's for this geometry (held), or own_.
  FactorTables* tables_ = nullptr;
  bool held_ = false;
  std::unique_ptr<FactorTables> own_;
  FactorGeometry own_geometry_;
  int planted_distance_ = 0, planted_terms_distance_ = 0, held_distance_ = 0;
  std::size_t max_cache_entries_ = kMaxCacheEntries;
  int D_ = 0;
  int K_ = 0;
  double L_ = 0;
  double A_ = 0;
  std::int32_t S_ = 0;
  bool never_wraps_ = false;
  // Whether the negligible modes may be left out (every sine within [-1, 1]).
  bool may_cut_modes_ = false;
  // sine_[k][i]: sin(((k * pi) * PointPos[i]) / L), k = 1..K, i = 1..D.
  std::vector<Extended> sine_;
  // decay_[k]: ((k * -pi) * A) / L times ((k * pi) * A) / L.
  std::vector<Extended> decay_;
  Extended two_over_L_ = 0;
  // Base field of the step: base_factors_[k][j] = s_j * g for k = 1..base_modes_.
  std::vector<Extended> base_factors_;
  int base_modes_ = 0;
  RowScratch scratch_;  // rows of an elapsed time that is not cached
  std::vector<SplitFactor> split_scratch_;
};

// The first index of the array at `data` at or after `from` whose address is
// a multiple of 64 bytes (the array must have room for it).
template <class T>
std::size_t AlignedIndex(const T* data, std::size_t from) {
  const auto address = reinterpret_cast<std::uintptr_t>(data + from);
  return from + ((64 - address % 64) % 64) / sizeof(T);
}

}  // namespace furnace

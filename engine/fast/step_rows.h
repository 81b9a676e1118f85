#pragma once
// Step rows and shared blocks: a step's sums formed from the term rows or
// the factor rows of every event (SectionFactors), by one loop over a range
// of blocks of points: all of them on the section's thread (step rows), or
// one block per chunk shared out to the run's idle threads (shared blocks).
//
// Preconditions: step rows always hold; every other strategy falls back to
// them. Shared blocks (SharedBlocksFit): two blocks or more and idle
// threads that have come to help (without one the blocks would run one
// after another on this thread, slower than the whole rows at once); chosen
// by itself only for a phase of at least kMinSharedTerms terms
// (kMinSharedBaseTerms for the base field), below which the hand-over costs
// more than it saves.
//
// Why their bits are the literal ones: each term is formed in the written
// order and rounded to double, each add made in 80 bits and rounded to
// double, the events in their order (SumEventTerms). The per-point sums are
// independent, so a block forms its own sums in the same order, into a
// buffer of its own, and notes its own flags; it only reads the term rows,
// which the section's thread forms before it shares the blocks out.
// Detection, reports and the History values are committed afterwards on the
// section's thread, in the literal order.

#include <atomic>
#include <vector>

#include "engine/fast/event_term_sums.h"
#include "engine/fast/partial_sums.h"
#include "engine/fast/section_factors.h"

namespace furnace {

class PointWork;

class StepRows {
 public:
  static constexpr double kMinSharedTerms = 1 << 15;
  // The base field's terms each divide, so fewer of them pay the hand-over.
  static constexpr double kMinSharedBaseTerms = 1 << 12;

  // Whether a phase of `work` terms may share its blocks out; `automatic`:
  // by the strategies' own measure (else the blocks are forced, where they
  // can run at all).
  static bool SharedBlocksFit(const SectionFactors& factors, const PointWork* work, bool automatic,
                              double terms, double min_terms);

  // The rows of every group of `groups` for step t, from the c2 cache
  // (formed there first where needed); returns the terms of the step,
  // counted by rows.
  double PrepareGroups(SectionFactors& factors, const SectionState& s, int t, const std::vector<EventGroup>& groups);
  // The switched sums of step t (groups as prepared) into acc (room for
  // whole blocks), on this thread, forming the term rows they meet.
  void Sum(SectionFactors& factors, const SectionState& s, const std::vector<EventGroup>& groups,
           bool keep_partials, PartialSums& partials, LaneAdds lanes, double* acc);
  // The same shared out by blocks over `work`; false when a block (or this
  // thread) flagged a condition.
  bool SumShared(SectionFactors& factors, const SectionState& s, const std::vector<EventGroup>& groups,
                 bool keep_partials, PartialSums& partials, LaneAdds lanes, PointWork& work, double* acc);
  // The base sums of the step's base factors (SectionFactors::FormBaseFactors)
  // shared out by blocks into acc; false when any block flagged.
  bool SharedBaseSums(const SectionFactors& factors, PointWork& work, double* acc);

 private:
  struct BlockScratch {
    RowScratch rows;
    std::vector<ReportRow> reports;
  };
  // Shares the blocks out: sums_of_block(b, sums) forms block b's sums into
  // `sums`, which go to acc; true when no block (nor this thread) flagged.
  template <class F>
  bool SharedSums(const SectionFactors& factors, PointWork& work, double* acc, F&& sums_of_block);
  // The one loop: the switched sums of blocks b_begin..b_end-1 into acc
  // (room for the whole blocks), the terms of each event from `terms`.
  template <class Terms, class Adds>
  void SumBlocks(Terms terms, const SectionFactors& factors, const SectionState& s,
                 const std::vector<EventGroup>& groups, int b_begin, int b_end, BlockScratch& scratch, double* acc,
                 Adds adds);

  std::vector<FactorRows> group_rows_;  // of the step; not found: formed at each use
  BlockScratch scratch_;                // of this thread
  std::vector<BlockScratch> block_scratch_;  // of each shared block
};

}  // namespace furnace

#pragma once
// Summing the events' terms in their order: the one loop every strategy
// runs (SumEventTerms), with the source of the terms as its parameter, and
// the adds of one event's rows that the sources share.
//
// How the sums stay identical: a point's switched sum is the sum of the
// terms of every event, the events in the order they were recorded, each
// event's modes in order; each add in 80 bits rounded to double. The points
// are independent sums, so the adds of several points interleave. Where the
// processor has AVX2 and FMA (or AVX-512), the adds of term rows (not of
// factor rows, whose terms are 80-bit products) are made four (or eight)
// points at a time (engine/fast/wide_adds.h): the same double-rounded sums, and an event
// whose adds could differ anywhere is added by the x87 instead. An x87 sum
// waits for the store and reload of the sum before it; with few points that
// wait is what bounds a step.

#include <cstddef>
#include <type_traits>

#include "engine/fast/section_factors.h"
#include "engine/fast/wide_adds.h"
#include "engine/model/model_formulas.h"

namespace furnace {

// Events first..end-1, recorded at `step`: they are contiguous and share
// SwitchTime, so their elapsed time at any later step.
struct EventGroup {
  int first, end, step;
};

// A point whose sums after each event are kept (its partial sums): its
// place in the sums being formed, and its row, [e - 1].
struct ReportRow {
  int at;
  double* row;
};

// For each group in turn, source.Group(g, group) readies its terms (false:
// stop here, the sums are not to be used), then for each of its events e,
// source.Event(e) adds the event's terms and source.After(e) notes the sums
// after it.
template <class Source>
[[gnu::always_inline]] inline bool SumEventTerms(const EventGroup* groups, std::size_t count, Source&& source) {
  for (std::size_t g = 0; g < count; ++g) {
    const EventGroup& group = groups[g];
    // coverage: only the small table stops, on a flag no test furnace
    // raises (small_table.cpp).
    if (!source.Group(g, group)) return false;  // GCOVR_EXCL_LINE
    for (int e = group.first; e < group.end; ++e) {
      source.Event(e);
      source.After(e);
    }
  }
  return true;
}

// A term source made of three callables, as SumEventTerms calls them (mark
// them always_inline: inlined into a function compiled for the lane
// adds, they inline those adds into the loop).
template <class G, class E, class A>
struct TermSource {
  G group;
  E event;
  A after;
  [[gnu::always_inline]] bool Group(std::size_t g, const EventGroup& gr) { return group(g, gr); }
  [[gnu::always_inline]] void Event(int e) { event(e); }
  [[gnu::always_inline]] void After(int e) { after(e); }
};
template <class G, class E, class A>
[[gnu::always_inline]] inline TermSource<G, E, A> MakeTermSource(G group, E event, A after) {
  return {group, event, after};
}

// After an event: the sums of the reporting points into their rows.
[[gnu::always_inline]] inline void NoteReports(const ReportRow* reports, std::size_t count, const double* acc,
                                               int e) {
  for (std::size_t r = 0; r < count; ++r) reports[r].row[e - 1] = acc[reports[r].at];
}

using QuietOps = detail::QuietInstructions;

// acc[j] = acc[j] + rows[k][j] for j in [0, kN) and each of `modes` rows in
// mode order: the terms were formed before.
template <int kN>
void AddRowsFixed(double* acc, const double* rows, int modes) {
  for (int k = 0; k < modes; ++k, rows += kN)
    for (int j = 0; j < kN; ++j) acc[j] = AddTerm<QuietOps>(acc[j], rows[j]);
}

// acc[j] = acc[j] + (source_sine * rows[k][j]) for j in [0, kN) and each of
// `modes` rows in mode order, the sine of mode k at sines[k * sine_stride];
// the points are independent sums and interleave.
template <int kN, class Row>
void AddTermsFixed(double* acc, const Row* rows, int modes, const Extended* sines, int sine_stride) {
  for (int k = 0; k < modes; ++k, rows += kN) {
    const Extended source_sine = sines[static_cast<std::size_t>(k) * sine_stride];
    for (int j = 0; j < kN; ++j)
      acc[j] = AddTerm<QuietOps>(acc[j], SwitchedTerm<QuietOps>(source_sine, FactorOf(rows[j])));
  }
}

// AddTermsFixed over the factor rows of `rows` from value `offset` on, split
// or 80-bit.
template <int kN>
void AddFactorTerms(double* acc, const FactorRows& rows, std::size_t offset, const Extended* sines,
                    int sine_stride) {
  if (rows.split != nullptr)
    AddTermsFixed<kN>(acc, rows.split + offset, rows.modes, sines, sine_stride);
  else
    AddTermsFixed<kN>(acc, rows.rows + offset, rows.modes, sines, sine_stride);
}

// The adds of an event's term rows, as AddRowsFixed makes them: by the x87
// (X87Adds), or four or eight points at a time where that gives the same
// sums (FourLaneAdds, EightLaneAdds; engine/fast/wide_adds.h). acc has room
// for a multiple of eight doubles. (Factor rows stay with the x87: their
// terms are 80-bit products, and forming them into term rows first measured
// slower in scripts/bench --heavy, "one section with D = 100" on one
// thread.)
struct X87Adds {
  template <int kN>
  void Rows(double* acc, const double* rows, int modes) const { AddRowsFixed<kN>(acc, rows, modes); }
};
struct FourLaneAdds {
  template <int kN>
  FURNACE_WIDE_ADDS void Rows(double* acc, const double* rows, int modes) const {
    if (!AddRowsWide<kN>(acc, rows, modes)) AddRowsFixed<kN>(acc, rows, modes);
  }
};
// Up to four points fit one vector of four lanes; five to eight take one
// vector of eight in place of two of four.
struct EightLaneAdds {
  template <int kN>
  FURNACE_EIGHT_LANE_ADDS void Rows(double* acc, const double* rows, int modes) const {
    if constexpr (kN <= 4) {
      if (!AddRowsWide<kN>(acc, rows, modes)) AddRowsFixed<kN>(acc, rows, modes);
    } else {
      if (!AddRowsEightLanes<kN>(acc, rows, modes)) AddRowsFixed<kN>(acc, rows, modes);
    }
  }
};

template <class F>
FURNACE_WIDE_ADDS void WithFourLaneAdds(F& f) {
  f(FourLaneAdds{});
}
template <class F>
FURNACE_EIGHT_LANE_ADDS void WithEightLaneAdds(F& f) {
  f(EightLaneAdds{});
}

// f(adds) with the adds `lanes` names (UsableLaneAdds on this thread). f is
// inlined into a function compiled for the adds it is given (mark it
// always_inline), so that they are inlined into its loops.
template <class F>
void WithAdds(LaneAdds lanes, F&& f) {
  switch (lanes) {
    case LaneAdds::EightLanes: return WithEightLaneAdds(f);
    case LaneAdds::FourLanes: return WithFourLaneAdds(f);
    case LaneAdds::X87: break;
  }
  f(X87Adds{});
}

// f(std::integral_constant<int, width>{}) for a width of 1..kBlockPoints
// points, so that the adds of a block are written for its width.
template <class F>
void WithWidth(int width, F&& f) {
  switch (width) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 6: return f(std::integral_constant<int, 6>{});
    case 7: return f(std::integral_constant<int, 7>{});
    default: return f(std::integral_constant<int, 8>{});
  }
}

// The adds of one event over blocks b_begin..b_end-1 of rows laid out by
// blocks of kBlockPoints points (`modes` rows each): add_full(acc, rows) for
// the blocks of eight points in full (those before full_end), add_tail(
// tail_width, acc, rows) for a last, narrower one.
template <class Row, class AddFull, class AddTail>
void AddEventBlocks(double* acc, const Row* rows, int modes, int b_begin, int full_end, int b_end,
                    int tail_width, AddFull&& add_full, AddTail&& add_tail) {
  constexpr int kBlock = SectionFactors::kBlockPoints;
  const std::size_t stride = static_cast<std::size_t>(kBlock) * modes;
  const Row* block = rows + b_begin * stride;
  int b = b_begin;
  for (; b < full_end; ++b, block += stride, acc += kBlock) add_full(acc, block);
  if (b < b_end) add_tail(tail_width, acc, block);
}

}  // namespace furnace

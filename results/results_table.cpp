/*
 * Keeps a list of line numbers into a ResultsIndex and reorders that list, leaving the index
 * untouched. SetFilter rescans the index through Rebuild, which sorts again if an order is in
 * force; Update tests only the lines added since, unless the table is sorted. indexed_ marks how
 * far the index has been read, so new lines show only after one of these calls. The index is held
 * by reference and must outlive the table, and it must not be extended while a sort's threads read
 * it.
 */
#include "results/results_table.h"

#include <algorithm>
#include <new>
#include <thread>

namespace furnace {

bool ResultsFilter::Passes(const IndexedLine& line) const {
  if (!sections.test(line.section)) return false;
  if (!minimum && !maximum) return true;
  const double value = value_column == ResultsColumn::Time ? line.time : line.source;
  // Written as a negation so that a limit that is NaN lets no line through.
  if (minimum && !(value >= *minimum)) return false;
  if (maximum && !(value <= *maximum)) return false;
  return true;
}

void ResultsTable::SetFilter(const ResultsFilter& filter) {
  filter_ = filter;
  Rebuild();
}

void ResultsTable::Sort(ResultsColumn column, bool ascending) {
  column_ = column;
  ascending_ = ascending;
  sorted_ = true;
  SortRows();
}

void ResultsTable::Unsort() {
  sorted_ = false;
  // Rows are line numbers, so sorting them by value restores list order without another filter
  // pass.
  std::sort(rows_.begin(), rows_.end());
}

void ResultsTable::Rebuild() {
  indexed_ = index_.size();
  std::size_t begin = 0;
  std::size_t end = indexed_;
  if (filter_.run > 0) {
    // RunLines accepts only 1..RunCount(), so a run that is not marked yet gives an empty table
    // here.
    if (filter_.run > index_.RunCount()) {
      begin = end = 0;
    } else {
      std::tie(begin, end) = index_.RunLines(filter_.run);
    }
  }
  // Counted first, so the rows take exactly their room.
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) count += filter_.Passes(index_[i]) ? 1 : 0;
  std::vector<std::uint32_t> rows;
  rows.reserve(count);
  for (std::size_t i = begin; i < end; ++i)
    if (filter_.Passes(index_[i])) rows.push_back(static_cast<std::uint32_t>(i));
  // The old storage goes to the local vector and is freed on return; refilling rows_ in place
  // would keep the capacity of an earlier, wider filter.
  rows_.swap(rows);
  if (sorted_) SortRows();
}

bool ResultsTable::Update() {
  if (index_.size() == indexed_) return false;
  // New lines can land anywhere in a sorted table, so true is returned without checking whether a
  // row really moved.
  if (sorted_) {
    Rebuild();
    return true;
  }
  std::size_t begin = indexed_;
  std::size_t end = index_.size();
  if (filter_.run > 0) {
    if (filter_.run > index_.RunCount()) {
      end = begin;
    } else {
      const auto lines = index_.RunLines(filter_.run);
      // With 100 lines taken in and the run at 80..200, only 100..199 are tested. For a run that
      // ended earlier, begin lies past end and the loop does nothing.
      begin = std::max(begin, lines.first);
      end = std::min(end, lines.second);
    }
  }
  for (std::size_t i = begin; i < end; ++i) {
    if (!filter_.Passes(index_[i])) continue;
    // Room for an eighth more at a time: the rows stay near their size.
    if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.size() + rows_.size() / 8 + 1024);
    rows_.push_back(static_cast<std::uint32_t>(i));
  }
  indexed_ = index_.size();
  return false;
}

namespace {

// Sorts `rows` by `less`: pieces sorted on threads of their own, then merged
// pairwise through one buffer of the rows' size (4 bytes a row while it
// lasts). Without the memory for the buffer, one sort on this thread.
template <typename Less>
void ParallelSort(std::vector<std::uint32_t>& rows, const Less& less) {
  const std::size_t n = rows.size();
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Doubles up to 8 pieces while each keeps at least 50000 rows: 300000 rows on 8 cores give 4
  // pieces, as 8 would leave 37500 each.
  std::size_t pieces = 1;
  while (pieces * 2 <= std::min<std::size_t>(cores, 8) && n / (pieces * 2) >= 50000) pieces *= 2;
  std::vector<std::uint32_t> buffer;
  if (pieces > 1) {
    try {
      buffer.resize(n);
    } catch (const std::bad_alloc&) {
      pieces = 1;
    }
  }
  if (pieces == 1) {
    std::sort(rows.begin(), rows.end(), less);
    return;
  }
  // Piece k starts at n * k / pieces, so 10 rows in 4 pieces are cut at 0, 2, 5, 7 and 10; the
  // merge uses the same formula.
  auto bound = [&](std::size_t k) { return rows.begin() + static_cast<std::ptrdiff_t>(n * k / pieces); };
  std::vector<std::thread> pool;
  for (std::size_t k = 0; k < pieces; ++k)
    pool.emplace_back([&, k] { std::sort(bound(k), bound(k + 1), less); });
  for (std::thread& t : pool) t.join();
  // Merge runs of `width` pieces pairwise, from rows into the buffer and back.
  std::vector<std::uint32_t>* from = &rows;
  std::vector<std::uint32_t>* to = &buffer;
  for (std::size_t width = 1; width < pieces; width *= 2) {
    pool.clear();
    for (std::size_t k = 0; k < pieces; k += 2 * width) {
      pool.emplace_back([&, k] {
        const auto at = [&](std::vector<std::uint32_t>& v, std::size_t piece) {
          return v.begin() + static_cast<std::ptrdiff_t>(n * std::min(piece, pieces) / pieces);
        };
        std::merge(at(*from, k), at(*from, k + width), at(*from, k + width), at(*from, k + 2 * width),
                   at(*to, k), less);
      });
    }
    // The threads read from, to and width by reference, so they must all end before these change.
    for (std::thread& t : pool) t.join();
    std::swap(from, to);
  }
  // An odd number of passes leaves the result in the buffer: 2 or 8 pieces take one or three
  // passes, 4 pieces take two.
  if (from != &rows) rows.swap(buffer);
}

}  // namespace

void ResultsTable::SortRows() {
  const ResultsIndex& index = index_;
  const bool up = ascending_;
  // Each key in the chosen direction; equal keys keep list order.
  auto by = [&](auto key) {
    ParallelSort(rows_, [&](std::uint32_t a, std::uint32_t b) {
      const auto ka = key(a);
      const auto kb = key(b);
      if (ka < kb) return up;
      if (kb < ka) return !up;
      // The line number breaks ties in both directions, so two different rows never compare equal
      // and the result does not depend on the number of pieces.
      return a < b;
    });
  };
  switch (column_) {
    case ResultsColumn::Run:
      // Runs follow list order, so ascending is list order itself.
      if (up) {
        std::sort(rows_.begin(), rows_.end());
      } else {
        by([&](std::uint32_t i) { return index.RunOf(i); });
      }
      break;
    case ResultsColumn::Section:
      by([&](std::uint32_t i) { return index[i].section; });
      break;
    case ResultsColumn::Event:
      by([&](std::uint32_t i) { return index[i].event; });
      break;
    case ResultsColumn::Source:
      by([&](std::uint32_t i) { return index[i].source; });
      break;
    case ResultsColumn::Time:
      by([&](std::uint32_t i) { return index[i].time; });
      break;
  }
}

std::vector<SectionSummary> ResultsTable::Summary() const {
  std::array<SectionSummary, 43> all{};
  for (std::uint32_t line : rows_) {
    const IndexedLine& l = index_[line];
    SectionSummary& s = all[l.section];
    if (s.lines == 0) {
      s.first_time = s.last_time = l.time;
      s.smallest_source = s.largest_source = l.source;
    } else {
      s.first_time = std::min(s.first_time, l.time);
      s.last_time = std::max(s.last_time, l.time);
      s.smallest_source = std::min(s.smallest_source, l.source);
      s.largest_source = std::max(s.largest_source, l.source);
    }
    ++s.lines;
  }
  std::vector<SectionSummary> shown;
  // Starts at 1, so rows that are not report lines, gathered in all[0], are left out.
  for (int n = 1; n <= 42; ++n) {
    if (all[n].lines == 0) continue;
    all[n].section = n;
    shown.push_back(all[n]);
  }
  return shown;
}

}  // namespace furnace

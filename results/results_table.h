#pragma once
// The rows a results table shows: the lines of a ResultsIndex that pass a
// filter, in the order of a chosen column. 4 bytes a row beside the index.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "results/results_index.h"

namespace furnace {

enum class ResultsColumn { Run = 0, Section, Event, Source, Time };
inline constexpr int kResultsColumnCount = 5;

struct ResultsFilter {
  int run = 0;  // 0: every run
  // Bit N set: section N is shown (bit 0: lines that are no report lines).
  std::bitset<43> sections = std::bitset<43>().set();
  // The value range, both ends included, of the source or of the time.
  ResultsColumn value_column = ResultsColumn::Source;
  std::optional<double> minimum;
  std::optional<double> maximum;

  bool Passes(const IndexedLine& line) const;
};

// Per section of the rows shown: their number, the earliest and latest
// switch-on time and the smallest and largest source.
struct SectionSummary {
  int section = 0;
  std::size_t lines = 0;
  double first_time = 0;
  double last_time = 0;
  double smallest_source = 0;
  double largest_source = 0;
};

class ResultsTable {
 public:
  explicit ResultsTable(const ResultsIndex& index) : index_(index) {}

  // Chooses the lines shown and puts them in the current order.
  void SetFilter(const ResultsFilter& filter);
  const ResultsFilter& Filter() const { return filter_; }
  // Orders the rows by `column` (ties in list order, whichever direction).
  void Sort(ResultsColumn column, bool ascending);
  // Back to list order.
  void Unsort();
  bool Sorted() const { return sorted_; }

  // Takes in the lines the index has gained since the last call: appended
  // at the end in list order, or, when sorted, everything put in order again.
  // Returns true when rows before the old end changed place.
  bool Update();

  std::size_t RowCount() const { return rows_.size(); }
  // The list line (index into the ResultsIndex) shown in row `row`.
  std::size_t LineOfRow(std::size_t row) const { return rows_[row]; }

  // The summary of each section that has a row shown, ascending.
  std::vector<SectionSummary> Summary() const;

  // Bytes allocated for the rows.
  std::size_t AllocatedBytes() const { return rows_.capacity() * sizeof(std::uint32_t); }

 private:
  void Rebuild();
  void SortRows();

  const ResultsIndex& index_;
  ResultsFilter filter_;
  ResultsColumn column_ = ResultsColumn::Run;
  bool ascending_ = true;
  bool sorted_ = false;
  std::size_t indexed_ = 0;  // lines of the index taken in
  std::vector<std::uint32_t> rows_;
};

}  // namespace furnace

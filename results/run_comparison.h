#pragma once
// Two runs' report lines compared section by section.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace furnace {

// The lines of one run: line(0) .. line(count - 1).
struct RunLines {
  std::size_t count = 0;
  std::function<std::string_view(std::size_t)> line;
};

// How one section's lines of run A and run B compare. Lines are paired by
// their place in the section (the k-th line of A with the k-th of B); a
// pair is equal when both have the same source and the same time (the
// values, so a line written with "," equals one written with ".").
struct SectionComparison {
  int section = 0;
  // The section's lines: [a_begin, a_end) of A and [b_begin, b_end) of B.
  std::size_t a_begin = 0, a_end = 0, b_begin = 0, b_end = 0;
  bool identical = true;
  // The place (0-based, within the section) of the first pair that differs,
  // or of the first line that only one run has; meaningful when !identical.
  std::size_t first_difference = 0;
  std::size_t only_in_a = 0;  // lines beyond B's last line of the section
  std::size_t only_in_b = 0;
  std::size_t differing_pairs = 0;
  // The largest |A - B| over the pairs (0 without pairs).
  double largest_source_difference = 0;
  double largest_time_difference = 0;

  std::size_t ALines() const { return a_end - a_begin; }
  std::size_t BLines() const { return b_end - b_begin; }
};

struct RunComparison {
  std::vector<SectionComparison> sections;  // sections 1..42, in order
  bool Identical() const;
  int DifferingSections() const;
};

// Why two runs cannot be compared: a line that is no report line, or a
// section that comes after a later one (the lines are not one run's).
struct ComparisonTrouble {
  bool in_a = true;
  std::size_t line = 0;  // 0-based in its run
  std::string reason;    // "not a report line", "section 3 after section 5"
};

// Compares run A with run B. Each run's sections must come in ascending
// order, as a run produces them.
// Example: A = {"Секция 2.источник=1.включился=2"}, B = {} -> section 2
// differs, first_difference 0, only_in_a 1; every other section identical.
std::variant<RunComparison, ComparisonTrouble> CompareRuns(const RunLines& a, const RunLines& b);

// Splits a sequence of report lines (such as a saved results file, which
// holds every run of the list one after another) into runs: a new run begins
// where the section number goes down. Returns the [begin, end) of each run;
// none for no lines. A run that repeats the last section of the run before
// it without going down cannot be told apart and stays joined to it.
std::vector<std::pair<std::size_t, std::size_t>> SplitIntoRuns(const RunLines& lines);

}  // namespace furnace

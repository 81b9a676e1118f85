#pragma once
// furnace-cli --compare=FILE: the run's lines against a results file saved
// earlier, section by section.

#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "results/saved_report.h"

namespace furnace_cli {

// Exit statuses of --compare.
inline constexpr int kCompareIdentical = 0;
inline constexpr int kCompareDiffer = 1;
inline constexpr int kCompareTrouble = 2;

// Reads the saved report; the refusal text ("cannot read x: No such file or
// directory") when it cannot be read.
std::variant<furnace::SavedReport, std::string> ReadReportToCompare(const std::string& path);

// Compares `lines` (one run) with the last run of `saved` (a new run begins
// where the section number goes down), writes one line per differing section
// and a closing line to `out` (numbers with `separator`), or why the two
// cannot be compared to `err`. Returns kCompareIdentical, kCompareDiffer or
// kCompareTrouble.
int CompareWithSavedReport(const std::vector<std::string>& lines, const furnace::SavedReport& saved,
                           const std::string& path, char separator, std::ostream& out,
                           std::ostream& err);

}  // namespace furnace_cli

/*
 * Compares the lines of a fresh run with the last run in a saved results file and words the
 * outcome as text and an exit status. ReadReportToCompare loads the file first, so that the caller
 * can give up before computing. CompareWithSavedReport then picks the last run, leaves the
 * matching to CompareRuns and prints its result. Differences go to one stream, the reason two
 * reports cannot be compared to the other.
 */
#include "cli/report_comparison.h"

#include <cmath>
#include <ostream>

#include "engine/constants/printable_text.h"
#include "engine/numbers/general_number_format.h"
#include "results/run_comparison.h"

namespace furnace_cli {
namespace {

// Infinity of either sign is written as "inf" and does not reach the number formatter.
std::string Number(double value, char separator) {
  if (std::isinf(value)) return "inf";
  return furnace::FormatGeneralNumber(value, separator);
}

std::string Lines(std::size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

}  // namespace

// The report is moved out of the local result, so its contents need not be copied.
std::variant<furnace::SavedReport, std::string> ReadReportToCompare(const std::string& path) {
  auto read = furnace::ReadSavedReport(path);
  if (auto* error = std::get_if<std::string>(&read))
    return "cannot read " + furnace::PrintableText(path) + ": " + *error;
  return std::move(std::get<furnace::SavedReport>(read));
}

int CompareWithSavedReport(const std::vector<std::string>& lines, const furnace::SavedReport& saved,
                           const std::string& path, char separator, std::ostream& out,
                           std::ostream& err) {
  const std::string name = furnace::PrintableText(path);
  const auto runs = furnace::SplitIntoRuns(saved.Lines(0, saved.size()));
  // The pair is a half-open range of file lines. A file with no runs gives 0 to 0, so the run is
  // compared with no lines at all.
  const auto [begin, end] = runs.empty() ? std::pair<std::size_t, std::size_t>{0, 0} : runs.back();
  // Hands out views into `lines`, which must stay unchanged while the comparison runs.
  const furnace::RunLines run{lines.size(), [&lines](std::size_t i) { return std::string_view(lines[i]); }};
  const auto outcome = furnace::CompareRuns(run, saved.Lines(begin, end));
  if (const auto* trouble = std::get_if<furnace::ComparisonTrouble>(&outcome)) {
    err << "furnace-cli: cannot compare with " << name << ": "
        << (trouble->in_a ? "line " + std::to_string(trouble->line + 1) + " of the run"
                          : "line " + std::to_string(begin + trouble->line + 1) + " of the file")
        << ": " << trouble->reason << "\n";
    return kCompareTrouble;
  }
  const furnace::RunComparison& result = std::get<furnace::RunComparison>(outcome);
  for (const furnace::SectionComparison& s : result.sections) {
    if (s.identical) continue;
    out << "section " << s.section << ": differs from line " << s.first_difference + 1 << ": this run "
        << Lines(s.ALines()) << ", the file " << Lines(s.BLines());
    if (s.differing_pairs > 0) out << ", " << s.differing_pairs << " of them differing";
    if (s.only_in_a > 0) out << ", " << Lines(s.only_in_a) << " only in this run";
    if (s.only_in_b > 0) out << ", " << Lines(s.only_in_b) << " only in the file";
    // The largest differences come from lines paired with each other, so they are left out when
    // one side merely has extra lines.
    if (s.differing_pairs > 0)
      out << "; largest difference of source " << Number(s.largest_source_difference, separator)
          << ", of switch-on time " << Number(s.largest_time_difference, separator);
    out << "\n";
  }
  const std::string what = "this run " + Lines(lines.size()) + ", " + name + " " +
                           Lines(end - begin) +
                           (saved.encoding() == furnace::SavedReport::Encoding::Utf8 ? " (UTF-8"
                                                                                     : " (Windows-1251") +
                           (runs.size() > 1 ? ", the last of its " + std::to_string(runs.size()) + " runs)"
                                            : ")");
  const int differing = result.DifferingSections();
  if (differing == 0) {
    out << "identical: every section (" << what << ")\n";
    return kCompareIdentical;
  }
  out << differing << " of 42 sections differ (" << what << ")\n";
  return kCompareDiffer;
}

}  // namespace furnace_cli

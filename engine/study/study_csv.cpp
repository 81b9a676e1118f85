/*
 * Turns one study variant into CSV rows, one per section, under a matching header. Number, value
 * and error are prepared once and repeated on each row, while the columns between come from the
 * section's summary. Free text goes through Quoted and numbers through WithPoint, which keeps
 * stray commas from shifting columns.
 */
#include "engine/study/study_csv.h"

#include "engine/numbers/error_display.h"

namespace furnace {

namespace {

std::string Quoted(const std::string& text) {
  // Text without special characters passes unchanged; otherwise it is wrapped and inner quotes are
  // doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The numbers are written unquoted, so a decimal comma would split one into two fields: 3,25
// becomes 3.25.
std::string WithPoint(std::string number, char separator) {
  for (char& c : number)
    if (c == separator) c = '.';
  return number;
}

}  // namespace

const char* StudyStatusText(StudySectionSummary::Status status) {
  switch (status) {
    case StudySectionSummary::Status::Computed: return "ok";
    case StudySectionSummary::Status::Failed: return "error";
    case StudySectionSummary::Status::NotReached: break;
  }
  return "not reached";
}

std::string StudyCsvHeader(const StudyParameter& parameter) {
  return "variant,section," + parameter.Name() +
         ",status,lines,first_source,first_time,earliest_time,latest_time,digest,error\n";
}

std::string StudyCsvRows(const StudyVariant& variant, char decimal_separator) {
  const VariantSummary& summary = variant.summary;
  const std::string prefix = std::to_string(variant.number) + ",";
  const std::string value = Quoted(variant.value);
  const std::string error = summary.error ? Quoted(ErrorDisplayText(summary.error->message)) : "";
  std::string rows;
  for (int n = 1; n <= kSectionCount; ++n) {
    const StudySectionSummary& s = summary.sections[static_cast<std::size_t>(n - 1)];
    rows += prefix + std::to_string(n) + "," + value + "," + StudyStatusText(s.status) + ",";
    if (s.status == StudySectionSummary::Status::NotReached) {
      // Six empty fields, lines through digest, keep the error in the eleventh column.
      rows += ",,,,,,";
    } else {
      rows += std::to_string(s.lines) + "," + WithPoint(s.first_source, decimal_separator) + "," +
              WithPoint(s.first_time, decimal_separator) + "," +
              WithPoint(s.earliest_time, decimal_separator) + "," +
              WithPoint(s.latest_time, decimal_separator) + "," + DigestText(s.digest) + ",";
    }
    rows += error + "\n";
  }
  return rows;
}

}  // namespace furnace

/*
 * Condenses one run's report lines into per-section figures while they arrive, without keeping the
 * lines. SectionStarted selects the section that the following AppendLine calls are booked to, and
 * Finish uses the last one started to tell where an error struck.
 */
#include "engine/study/variant_summary.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace furnace {

namespace {

constexpr std::string_view kTimeMark = ".включился=";

// The value of a number text of a report line, read whatever the decimal
// separator (from_chars does not depend on the C library's locale).
std::optional<double> NumberOf(std::string_view text, char separator) {
  // Works on a copy, because the caller keeps the original text for the summary. The whole text
  // must be a number: "12,5x" gives nothing.
  std::string plain(text);
  for (char& c : plain)
    if (c == separator) c = '.';
  double v = 0;
  const auto [end, status] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (status != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return v;
}

}  // namespace

VariantSummarySink::VariantSummarySink(char decimal_separator) : separator_(decimal_separator) {}

void VariantSummarySink::SectionStarted(int section) {
  section_ = section;
  // Without the reset, a section's times would be compared with those of the section before it.
  earliest_.reset();
  latest_.reset();
}

bool VariantSummarySink::AppendLine(std::string line) {
  ++summary_.lines;
  if (section_ < 1 || section_ > kSectionCount) return true;
  StudySectionSummary& s = summary_.sections[static_cast<std::size_t>(section_ - 1)];
  // The unsigned char matters: a signed one would spread the sign of non-ASCII bytes into the
  // digest's upper bits.
  for (unsigned char c : line) s.digest = (s.digest ^ c) * 0x100000001b3u;
  s.digest = (s.digest ^ static_cast<unsigned char>('\n')) * 0x100000001b3u;
  ++s.lines;
  // "Секция N.источник=SOURCE.включился=TIME"
  const std::size_t equals = line.find('=');
  // In a line whose first "=" is the mark's own, equals lies behind mark and the line is left
  // unparsed; it still counts in the digest and the line totals.
  const std::size_t mark = line.rfind(kTimeMark);
  if (equals == std::string::npos || mark == std::string::npos || mark < equals) return true;
  const std::string_view text(line);
  const std::string_view source = text.substr(equals + 1, mark - equals - 1);
  const std::string_view time = text.substr(mark + kTimeMark.size());
  if (s.lines == 1) {
    s.first_source = source;
    s.first_time = time;
  }
  if (const std::optional<double> t = NumberOf(time, separator_)) {
    // Strict comparisons keep the text of the first line among equal times.
    if (!earliest_ || *t < *earliest_) {
      earliest_ = t;
      s.earliest_time = time;
    }
    if (!latest_ || *t > *latest_) {
      latest_ = t;
      s.latest_time = time;
    }
  }
  return true;
}

VariantSummary VariantSummarySink::Finish(const std::optional<RunError>& error) {
  summary_.error = error;
  for (int n = 1; n <= kSectionCount; ++n) {
    StudySectionSummary::Status& status = summary_.sections[static_cast<std::size_t>(n - 1)].status;
    // An error with section 5 started last marks 1 to 4 Computed, 5 Failed and the rest
    // NotReached. If no section had started, section_ is 0 and all are NotReached.
    if (!error || n < section_)
      status = StudySectionSummary::Status::Computed;
    else if (n == section_)
      status = StudySectionSummary::Status::Failed;
    else
      status = StudySectionSummary::Status::NotReached;
  }
  // Moves the summary out, so the sink is good for one run.
  return std::move(summary_);
}

std::string DigestText(std::uint64_t digest) {
  // Sixteen digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace furnace

/*
 * Reads the text of a report line back into its section, source and time. ReadPrefix checks the
 * fixed wording and tells where the source number starts; ParseReportLine then cuts the rest at
 * the time marker and gives both parts to ParseReportNumber. A fault in one part refuses the whole
 * line. SectionOfLine stops after the prefix, so it can give a section for a line that
 * ParseReportLine refuses.
 */
#include "results/report_line_fields.h"

#include <charconv>
#include <cstddef>
#include <string>

namespace furnace {
namespace {

constexpr std::string_view kWord = "Секция ";
constexpr std::string_view kFirstSource = " Источник=";
constexpr std::string_view kSource = "источник=";
constexpr std::string_view kTime = ".включился=";
constexpr int kMaxSection = 42;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The section number after "Секция " and the position just past the prefix's
// "=", or 0 when the text is no report prefix.
int ReadPrefix(std::string_view line, std::size_t& after) {
  if (line.substr(0, kWord.size()) != kWord) return 0;
  std::size_t i = kWord.size();
  int n = 0;
  const std::size_t first_digit = i;
  while (i < line.size() && IsDigit(line[i]) && i - first_digit < 3) n = n * 10 + (line[i++] - '0');
  // The loop stops at three digits, so n stays at 999 or less and a long run of digits cannot
  // overflow it.
  if (i == first_digit || line[first_digit] == '0' || n > kMaxSection) return 0;
  if (i >= line.size() || line[i] != '.') return 0;
  ++i;
  const std::string_view word = n == 1 ? kFirstSource : kSource;
  if (line.substr(i, word.size()) != word) return 0;
  after = i + word.size();
  return n;
}

}  // namespace

std::optional<double> ParseReportNumber(std::string_view text) {
  // Rewritten with "." for from_chars, which reads the C locale's form.
  char buffer[64];
  std::size_t n = 0;
  std::size_t i = 0;
  auto put = [&](char c) {
    // n counts on past the buffer's end, so an overlong text is refused by the length check below
    // instead of being read cut short.
    if (n < sizeof buffer) buffer[n] = c;
    ++n;
  };
  if (i < text.size() && text[i] == '-') put(text[i++]);
  const std::size_t int_start = i;
  while (i < text.size() && IsDigit(text[i])) put(text[i++]);
  if (i == int_start) return std::nullopt;
  if (i < text.size() && text[i] != 'E') {
    const char c = text[i];
    if (c == '+' || c == '-' || c == 'e') return std::nullopt;
    // One byte is skipped as the separator, so "-3,75E-5" is stored as "-3.75E-5"; a separator of
    // several bytes fails the digit check.
    ++i;
    put('.');
    const std::size_t fraction_start = i;
    while (i < text.size() && IsDigit(text[i])) put(text[i++]);
    if (i == fraction_start) return std::nullopt;
  }
  if (i < text.size() && text[i] == 'E') {
    put(text[i++]);
    if (i < text.size() && text[i] == '-') put(text[i++]);
    const std::size_t exponent_start = i;
    while (i < text.size() && IsDigit(text[i])) put(text[i++]);
    if (i == exponent_start) return std::nullopt;
  }
  if (i != text.size() || n > sizeof buffer) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + n, value);
  // A value outside the range of double, such as 1E999, arrives here as an error and gives
  // nullopt.
  if (error != std::errc() || end != buffer + n) return std::nullopt;
  return value;
}

std::optional<ReportLineFields> ParseReportLine(std::string_view line) {
  std::size_t after = 0;
  const int section = ReadPrefix(line, after);
  if (section == 0) return std::nullopt;
  // The time's text holds no ".включился=", so the last one splits the two.
  const std::size_t marker = line.rfind(kTime);
  if (marker == std::string_view::npos || marker < after) return std::nullopt;
  const auto source = ParseReportNumber(line.substr(after, marker - after));
  const auto time = ParseReportNumber(line.substr(marker + kTime.size()));
  if (!source || !time) return std::nullopt;
  return ReportLineFields{section, *source, *time};
}

int SectionOfLine(std::string_view line) {
  std::size_t after = 0;
  return ReadPrefix(line, after);
}

}  // namespace furnace

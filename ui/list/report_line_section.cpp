/*
 * Matches a fixed word, up to three digits and a point, then checks the number's range.
 */
#include "ui/list/report_line_section.h"

#include <QString>

#include "engine/model/field_texts.h"

std::optional<int> SectionOfReportLine(const QString& line) {
  static const QString kWord = QStringLiteral("Секция ");
  if (!line.startsWith(kWord)) return std::nullopt;
  int n = 0;
  qsizetype i = kWord.size();
  const qsizetype first_digit = i;
  // Three digits keep n at 999 or less; with a fourth, the check for the point fails.
  for (; i < line.size() && i - first_digit < 3 && line[i] >= u'0' && line[i] <= u'9'; ++i)
    n = n * 10 + (line[i].unicode() - u'0');
  if (i == first_digit || i >= line.size() || line[i] != u'.') return std::nullopt;
  if (n < 1 || n > furnace::kSectionCount) return std::nullopt;
  return n;
}

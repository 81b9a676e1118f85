/*
 * Turns the outcome of a run into one line of text: the number of lines on success, the place
 * reached after a stop, or the place and message of an error. RunEndText chooses the case, and the
 * helpers name the input field and make the message fit.
 */
#include "ui/run_end_text.h"

#include "engine/numbers/error_display.h"
#include "engine/model/field_texts.h"

namespace {

constexpr qsizetype kLongestShownMessage = 200;

// Section 0 stands for the global constants, so the same field number means different fields
// depending on the section. An unknown number gives an empty name.
QString FieldName(const furnace::FieldLocation& where) {
  if (where.section == 0) {
    switch (static_cast<furnace::GlobalField>(where.field)) {
      case furnace::GlobalField::TimeStep:
        return QStringLiteral("S");
      case furnace::GlobalField::ModeCount:
        return QStringLiteral("K");
      case furnace::GlobalField::Conductivity:
        return QStringLiteral("A");
    }
  }
  switch (static_cast<furnace::SectionField>(where.field)) {
    case furnace::SectionField::PointCount:
      return QStringLiteral("D");
    case furnace::SectionField::SegmentLength:
      return QStringLiteral("L");
    case furnace::SectionField::SetTemperature:
      return QStringLiteral("T zad");
  }
  return QString();
}

QString ShownMessage(const std::string& message) {
  QString text = QString::fromStdString(furnace::ErrorDisplayText(message));
  // The ellipsis counts towards the limit: 250 characters become 199 plus the ellipsis, 200 in
  // all. The replacements below go one for one and keep that length.
  if (text.size() > kLongestShownMessage) text = text.left(kLongestShownMessage - 1) + QChar(0x2026);
  // One line: a break in a field's text would push the rest out of sight.
  text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

}  // namespace

QString RunEndText(const std::optional<furnace::RunError>& error, std::size_t lines) {
  if (!error) return QStringLiteral("Готово: строк %1").arg(lines);
  const furnace::RunError& e = *error;
  // Tested before the error cases, so a stop's message is not shown. Step 0 means that the section
  // had not begun: section 5, step 0 reads "Прервано перед секцией 5".
  if (e.stopped) {
    if (e.section == 0) return QStringLiteral("Прервано");
    if (e.step == 0) return QStringLiteral("Прервано перед секцией %1").arg(e.section);
    return QStringLiteral("Прервано: секция %1, шаг %2").arg(e.section).arg(e.step);
  }
  QString where;
  // A field is the more exact place and wins over section and step. With neither, `where` stays
  // empty and the message stands alone.
  if (e.field) {
    where = e.field->section == 0 ? QStringLiteral("Глобальные константы, поле %1").arg(FieldName(*e.field))
                                  : QStringLiteral("Секция %1, поле %2")
                                        .arg(e.field->section)
                                        .arg(FieldName(*e.field));
  } else if (e.section != 0) {
    where = e.step == 0 ? QStringLiteral("Секция %1").arg(e.section)
                        : QStringLiteral("Секция %1, шаг %2").arg(e.section).arg(e.step);
  }
  const QString message = ShownMessage(e.message);
  return where.isEmpty() ? message : where + QStringLiteral(": ") + message;
}

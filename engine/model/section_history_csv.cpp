/*
 * Turns a recorded history into text, first a row per step, then a row per event, passing every
 * floating value through CsvNumber.
 */
#include "engine/model/section_history_csv.h"

#include <charconv>

namespace furnace {

std::string CsvNumber(double value) {
  // The longest text takes 24 characters (sign, 17 digits, point, e+308), so the conversion cannot
  // run out of room.
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  // to_chars writes no terminator; result.ptr marks the end.
  return std::string(text, result.ptr);
}

std::string SectionHistoryCsv(const SectionHistory& history) {
  const int D = history.PointCount();
  std::string csv = "step,StepTime";
  for (int j = 1; j <= D; ++j) csv += ",point " + std::to_string(j);
  csv += '\n';
  for (int t = 1; t <= history.StepsCompleted(); ++t) {
    csv += std::to_string(t);
    csv += ',';
    csv += CsvNumber(history.StepTime(t));
    for (int j = 1; j <= D; ++j) {
      csv += ',';
      csv += CsvNumber(history.Value(j, t));
    }
    csv += '\n';
  }
  // The header is written even without events.
  csv += "\nevent,step,point,SwitchTime\n";
  int e = 0;
  for (const SwitchEvent& event : history.Events()) {
    csv += std::to_string(++e) + ',' + std::to_string(event.step) + ',' +
           std::to_string(event.point) + ',' + CsvNumber(event.switch_time) + '\n';
  }
  return csv;
}

}  // namespace furnace

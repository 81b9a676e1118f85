#pragma once
// A section's history and events as comma-separated text, for spreadsheets
// and scripts.

#include <string>

#include "engine/model/section_history.h"

namespace furnace {

// Two tables separated by an empty line, every line ended by "\n":
//   step,StepTime,point 1,...,point D        one row per completed step
//   event,step,point,SwitchTime              one row per recorded event
// Floating values have 17 significant digits with "." as the decimal point
// whatever the locale, so each one reads back as the same double (a negative
// zero as "-0"). Example, a section of two points after one step:
//   "step,StepTime,point 1,point 2\n1,0,0.5,1.2246467991473532e-17\n\n"
//   "event,step,point,SwitchTime\n"
std::string SectionHistoryCsv(const SectionHistory& history);

// The 17-significant-digit text of a double used by the table ("0.1" ->
// "0.10000000000000001", 100 -> "100", 1e-300 -> "1.0000000000000001e-300").
std::string CsvNumber(double value);

}  // namespace furnace

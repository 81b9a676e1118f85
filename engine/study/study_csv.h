#pragma once
// A parameter study as comma-separated text: one row per variant and
// section, keyed by the variant's number and the section's, so that the
// files of the parts of a study, sorted by those two numbers, give the file
// of the whole study:
//
//   LC_ALL=C sort -t, -k1,1n -k2,2n part-*.csv > study.csv
//
// (the header, whose first field is not a number, sorts first and comes
// only with part 1).

#include <string>

#include "engine/study/parameter_study.h"

namespace furnace {

// "variant,section,NAME,status,lines,first_source,first_time,earliest_time,latest_time,digest,error\n"
// with NAME the studied constant's ("K", "D5").
std::string StudyCsvHeader(const StudyParameter& parameter);

// The 42 rows of `variant`, each ended by "\n". `value` is the field text as
// given (quoted when it holds a comma, a quote or a line end); the numbers
// are the report lines' own texts with "." for `decimal_separator`; status
// is "ok", "error" (the run's error came from that section) or "not
// reached"; `error` is the run's message, on every row of the variant, as
// the error box shows it. Example row:
//   "3,2,K,12,ok,4,0.0039979371222327,-38.0009613767795,...,a1b2...,\n"
std::string StudyCsvRows(const StudyVariant& variant, char decimal_separator);

// The status word of a section ("ok", "error", "not reached").
const char* StudyStatusText(StudySectionSummary::Status status);

}  // namespace furnace

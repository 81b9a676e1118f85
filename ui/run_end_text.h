#pragma once
// The status line's account of how a run ended, from the run's error value.

#include <cstddef>
#include <optional>

#include <QString>

#include "engine/numbers/run_error.h"

// Where and why the run ended, with the message as the error box shows it
// (full stop added; a message longer than 200 characters cut with "…"):
//   no error:                 "Готово: строк 184"
//   a model error:            "Секция 3, шаг 3: Invalid floating point operation."
//   an error at a set-up:     "Секция 3: Floating point overflow."
//   a text that did not parse "Секция 5, поле L: '0,2x' is not a valid floating point value."
//                             "Глобальные константы, поле K: ''x'' is not a valid integer value."
//   a stop:                   "Прервано: секция 9, шаг 412" ("Прервано перед секцией 9" when
//                             it came before the section's first step)
// `lines` is the number of lines the run appended.
QString RunEndText(const std::optional<furnace::RunError>& error, std::size_t lines);

#pragma once
// The options of every program here that runs the model: the decimal
// separator, the engine and the thread count.

#include <optional>
#include <string>

#include "engine/run/section_computation.h"

namespace furnace_cli {

struct RunChoice {
  // 0 until --decimal-separator is given: then the regional settings decide.
  char decimal_separator = 0;
  furnace::EngineKind engine = furnace::EngineKind::Fast;
  // 0: every core.
  int threads = 0;
};

// Takes `arg` into `choice` when it is --decimal-separator=C,
// --engine=fast|literal or --threads=N. Returns nullopt when `arg` is none of
// them, "" when it was taken, else the message that refuses it
// ("--threads=0" -> "--threads needs a number from 1 to 1024").
std::optional<std::string> TakeRunOption(const std::string& arg, RunChoice& choice);

}  // namespace furnace_cli

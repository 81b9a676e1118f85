/*
 * Loads the files in turn, each into a table of its own, and gives up at the first failure with
 * its message in place of the tables.
 */
#include "cli/run_texts.h"

#include <unistd.h>

#include "engine/constants/constants_file_reader.h"

std::variant<std::vector<furnace::FieldTextTable>, std::string> RunTextsOfFiles(
    const std::vector<std::string>& files) {
  std::vector<furnace::FieldTextTable> runs;
  if (files.empty()) runs.emplace_back();
  bool read_standard_input = false;
  for (const std::string& file : files) {
    if (file == "-" && read_standard_input)
      return std::string("standard input (-) is named twice: it can be read only once");
    const furnace::ConstantsFileLoad load =
        file == "-" ? furnace::LoadConstantsDescriptor(STDIN_FILENO, "standard input")
                    : furnace::LoadConstantsFile(file);
    read_standard_input = read_standard_input || file == "-";
    if (const auto* failure = std::get_if<furnace::ConstantsFileFailure>(&load))
      return failure->message;
    // emplace_back adds a table of default texts and the assignments go on top of it, so nothing
    // carries over from one file to the next.
    furnace::ApplyConstants(std::get<std::vector<furnace::ConstantsAssignment>>(load),
                            runs.emplace_back());
  }
  return runs;
}

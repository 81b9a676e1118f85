/*
 * Formats the texts completely before writing anything, so a field that cannot be written leaves
 * the output untouched. The result then goes to the named file or to standard output, and the
 * outcome becomes the exit status.
 */
#include "cli/constants_dump.h"

#include <cstdio>
#include <iostream>
#include <variant>

#include "cli/report_output.h"
#include "engine/constants/constants_file_writer.h"
#include "report_file/atomic_file_writer.h"

int DumpConstants(const furnace::FieldTexts& texts, const std::string& output) {
  const auto formatted = furnace::FormatConstantsFile(texts);
  if (const auto* bad = std::get_if<furnace::UnwritableText>(&formatted)) {
    std::cerr << "furnace-cli: cannot write field " << bad->field_name << ": " << bad->reason << "\n";
    return 1;
  }
  const std::string& file = std::get<std::string>(formatted);
  if (!output.empty()) {
    const furnace::FileWriteResult written = furnace::WriteFileAtomically(output, file);
    if (written.ok()) return 0;
    std::cerr << "furnace-cli: cannot write " << output << ": " << FileErrorReason(written) << "\n";
    // A file that cannot be opened is a bad --output, as for the report.
    return written.status == furnace::FileWriteResult::Status::OpenFailed ? 2 : 1;
  }
  // Standard output is buffered, so a full disk may show only at the flush; both results have to
  // be checked.
  if (std::fwrite(file.data(), 1, file.size(), stdout) == file.size() && std::fflush(stdout) == 0)
    return 0;
  std::cerr << "furnace-cli: cannot write the constants\n";
  return 1;
}

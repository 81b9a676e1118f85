#include "ui/startup_texts.h"

#include <unistd.h>

#include <QString>

#include <cstdio>
#include <variant>

#include "engine/constants/constants_file_reader.h"
#include "ui/application_title.h"
#include "ui/message_presenter.h"

namespace furnace {

std::optional<FieldTextTable> StartupTexts(const std::string& path, std::string& error) {
  const ConstantsFileLoad load = path == "-"
                                     ? LoadConstantsDescriptor(STDIN_FILENO, "standard input")
                                     : LoadRegularConstantsFile(path);
  if (const auto* failure = std::get_if<ConstantsFileFailure>(&load)) {
    error = failure->message;
    return std::nullopt;
  }
  FieldTextTable table;
  ApplyConstants(std::get<std::vector<ConstantsAssignment>>(load), table);
  return table;
}

FieldTextTable StartupTexts(const StartupRequest& request, MessagePresenter& presenter) {
  std::string problem = request.problem;
  if (problem.empty() && request.constants_file) {
    if (auto texts = StartupTexts(*request.constants_file, problem)) return std::move(*texts);
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "furnace: %s\n", problem.c_str());
    presenter.ShowMessage(nullptr, ApplicationTitle(),
                          QString::fromStdString(problem) +
                              QStringLiteral("\nThe windows start with the default texts."),
                          MessagePresenter::Icon::Stop);
  }
  return FieldTextTable();
}

}  // namespace furnace

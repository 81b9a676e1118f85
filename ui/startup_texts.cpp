/*
 * Chooses the field texts for the windows, falling back to the defaults whenever the arguments or
 * the file are bad. The overload taking a request calls the one taking a path, and is the one that
 * reports a failure to the user.
 */
#include "ui/startup_texts.h"

#include <unistd.h>

#include <QString>

#include <cstdio>
#include <variant>

#include "engine/constants/constants_file_reader.h"
#include "ui/application_title.h"
#include "ui/file_failure_text.h"
#include "ui/message_presenter.h"

namespace furnace {

std::optional<FieldTextTable> StartupTexts(const std::string& path, std::string& error,
                                           QString* shown) {
  // "-" means standard input even after "--"; a file of that name needs a path such as "./-".
  const ConstantsFileLoad load = path == "-"
                                     ? LoadConstantsDescriptor(STDIN_FILENO, "standard input")
                                     : LoadRegularConstantsFile(path);
  if (const auto* failure = std::get_if<ConstantsFileFailure>(&load)) {
    error = failure->message;
    if (shown != nullptr) *shown = ConstantsFileFailureText(*failure);
    return std::nullopt;
  }
  // Starts from the defaults, so fields the file does not name keep them.
  FieldTextTable table;
  ApplyConstants(std::get<std::vector<ConstantsAssignment>>(load), table);
  return table;
}

FieldTextTable StartupTexts(const StartupRequest& request, MessagePresenter& presenter) {
  std::string problem = request.problem;
  QString shown = QString::fromStdString(request.shown_problem);
  // A bad command line skips the file. Otherwise problem is empty here and is filled only by a
  // failed read.
  if (problem.empty() && request.constants_file) {
    if (auto texts = StartupTexts(*request.constants_file, problem, &shown))
      return std::move(*texts);
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "furnace: %s\n", problem.c_str());
    presenter.ShowMessage(
        nullptr, ApplicationTitle(),
        shown + QStringLiteral("\nОкна открываются с текстами полей по умолчанию."),
        MessagePresenter::Icon::Stop);
  }
  return FieldTextTable();
}

}  // namespace furnace

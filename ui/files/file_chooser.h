#pragma once
// How the program asks for a file name. The menu commands go through this
// interface so that tests can answer instead of a dialog.

#include <optional>

#include <QString>

#include "report_file/report_encoding.h"

class QWidget;

class FileChooser {
 public:
  // A results file and the encoding picked for it.
  struct ResultsTarget {
    QString path;
    furnace::ReportEncoding encoding = furnace::ReportEncoding::Windows1251CrLf;
  };

  virtual ~FileChooser() = default;
  // A constants file to open, starting in `folder`; empty when cancelled.
  virtual QString ConstantsFileToOpen(QWidget* owner, const QString& folder) = 0;
  // A constants file to save to, starting at `suggested` (a folder or a
  // file); empty when cancelled. An existing file has been confirmed.
  virtual QString ConstantsFileToSave(QWidget* owner, const QString& suggested) = 0;
  // A results file and its encoding; nothing when cancelled. An existing
  // file has been confirmed.
  virtual std::optional<ResultsTarget> ResultsFileToSave(QWidget* owner, const QString& folder) = 0;
};

// The chooser of the running program: the platform's file dialogs, which
// ask before an existing file is replaced.
FileChooser& DialogFileChooser();

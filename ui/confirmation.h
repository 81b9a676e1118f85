#pragma once
// How the program asks the user to confirm a step that would discard their
// work. The commands go through this interface so that tests can answer.

class QString;
class QWidget;

class Confirmation {
 public:
  virtual ~Confirmation() = default;
  // Asks `question` in a modal box over `owner` with a button `accept` and
  // "Отмена"; true when the user chose `accept`.
  virtual bool Confirm(QWidget* owner, const QString& caption, const QString& question,
                       const QString& accept) = 0;
};

// The confirmation of the running program: a modal QMessageBox.
Confirmation& DialogConfirmation();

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

  // What to do with edits that no file holds before they are lost.
  enum class SaveAnswer { Save, Discard, Cancel };
  // Asks `question` in a modal box over `owner` with the buttons
  // "Сохранить" (the default), "Не сохранять" and "Отмена" (also Escape and
  // the box's close button).
  virtual SaveAnswer AskToSave(QWidget* owner, const QString& caption, const QString& question) = 0;
};

// The confirmation of the running program: a modal QMessageBox.
Confirmation& DialogConfirmation();

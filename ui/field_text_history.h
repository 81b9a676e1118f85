#pragma once
// The undo history of the changes that set many field texts at once:
// "Применить ко всем секциям", opening a constants file and "Тексты по
// умолчанию". Typing in a field is not part of it: Ctrl+Z in a field stays
// that field's own undo.

#include <functional>
#include <vector>

#include <QObject>
#include <QString>

#include "engine/constants/field_text_table.h"

class QUndoStack;
class TForm2;
class TForm3;

class FieldTextHistory : public QObject {
  Q_OBJECT

 public:
  // Records changes of the fields of `form2` and `form3`; owned by `parent`.
  FieldTextHistory(TForm2& form2, TForm3& form3, QObject* parent);
  ~FieldTextHistory() override;

  // Runs `change`, which sets texts of the two windows' fields, and keeps
  // the texts it changed, before and after, as one step named `label`:
  // undoing it sets those fields back to their texts before it (the other
  // fields keep whatever they hold), redoing sets them again. `also`, when
  // given, runs after the texts are set back (with true) or set again (with
  // false), for what goes with the texts (the current constants file). A
  // change that changes no text and has no `also` is not kept.
  // Example: Record("Применить ко всем секциям", apply) after which
  // Stack().undo() gives the 41 other sections their old texts again.
  void Record(const QString& label, const std::function<void()>& change,
              std::function<void(bool undone)> also = {});

  QUndoStack& Stack() const { return *stack_; }

 private:
  TForm2& form2_;
  TForm3& form3_;
  QUndoStack* stack_;
};

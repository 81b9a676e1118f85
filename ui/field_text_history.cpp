/*
 * Stores a bulk change of field texts as an undo step holding just the texts that differ. Record()
 * takes a snapshot, runs the change, takes a second snapshot and pushes a command made from the
 * differences. Undo and redo write the stored texts straight into the two windows, then call the
 * caller's hook.
 */
#include "ui/field_text_history.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <string>

#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/field_text_snapshot.h"
#include "ui/window_field_texts.h"

using furnace::GlobalField;
using furnace::SectionField;

namespace {

// One field's text before and after a change; section 0 is a global field.
struct TextChange {
  int section;
  // A GlobalField or a SectionField as a number; `section` tells which one to cast it back to.
  int field;
  std::string before;
  std::string after;
};

// A field with equal texts gets no entry, which is why undoing leaves a later edit of it alone.
std::vector<TextChange> ChangesBetween(const furnace::FieldTextTable& before,
                                       const furnace::FieldTextTable& after) {
  std::vector<TextChange> changes;
  for (GlobalField f : furnace::kGlobalFields)
    if (before.GlobalText(f) != after.GlobalText(f))
      changes.push_back({0, static_cast<int>(f), before.GlobalText(f), after.GlobalText(f)});
  for (int n = 1; n <= furnace::kSectionCount; ++n)
    for (SectionField f : furnace::kSectionFields)
      if (before.SectionText(n, f) != after.SectionText(n, f))
        changes.push_back({n, static_cast<int>(f), before.SectionText(n, f), after.SectionText(n, f)});
  return changes;
}

class TextsCommand : public QUndoCommand {
 public:
  TextsCommand(const QString& label, TForm2& form2, TForm3& form3,
               std::vector<TextChange> changes, std::function<void(bool)> also)
      : QUndoCommand(label),
        form2_(form2),
        form3_(form3),
        changes_(std::move(changes)),
        also_(std::move(also)) {}

  void undo() override { Set(true); }
  // The first redo comes from the push, after the change was already made.
  void redo() override {
    if (done_) {
      done_ = false;
      return;
    }
    Set(false);
  }

 private:
  void Set(bool undone) {
    for (const TextChange& c : changes_) {
      const std::string& text = undone ? c.before : c.after;
      if (c.section == 0)
        form3_.SetGlobalText(static_cast<GlobalField>(c.field), text);
      else
        form2_.SetSectionText(c.section, static_cast<SectionField>(c.field), text);
    }
    // Runs last, so the hook finds the fields already holding the restored texts.
    if (also_) also_(undone);
  }

  TForm2& form2_;
  TForm3& form3_;
  std::vector<TextChange> changes_;
  std::function<void(bool)> also_;
  // True until the redo() made by the push has been skipped.
  bool done_ = true;
};

}  // namespace

FieldTextHistory::FieldTextHistory(TForm2& form2, TForm3& form3, QObject* parent)
    : QObject(parent), form2_(form2), form3_(form3), stack_(new QUndoStack(this)) {
  setObjectName(QStringLiteral("FieldTextHistory"));
}

FieldTextHistory::~FieldTextHistory() = default;

void FieldTextHistory::Record(const QString& label, const std::function<void()>& change,
                              std::function<void(bool undone)> also) {
  const WindowFieldTexts texts(form2_, form3_);
  const furnace::FieldTextTable before = SnapshotOf(texts);
  change();
  std::vector<TextChange> changes = ChangesBetween(before, SnapshotOf(texts));
  // A hook alone justifies a step: opening a file with the very texts on screen still changes the
  // current file.
  if (changes.empty() && !also) return;
  // The stack takes ownership of the command, calls its redo() at once and drops any steps that
  // were undone before.
  stack_->push(new TextsCommand(label, form2_, form3_, std::move(changes), std::move(also)));
}

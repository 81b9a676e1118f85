#pragma once
// The section constants window: for each of the 42 sections the texts of D
// (heating points), L (segment length) and T zad (set temperature). It only
// holds texts; the computation parses them.

#include <array>
#include <string>

#include <QWidget>

#include "engine/model/field_texts.h"

class FieldTextHistory;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  // Created hidden, owned by `owner` (the main window): it stays in front of
  // it and has no taskbar entry of its own. The fields start with the
  // section texts of `initial`.
  TForm2(const furnace::FieldTexts& initial, QWidget* owner);

  // The field of section `section` (1..42) of the given kind. The field names
  // do not follow the sections: section 2's D is Edit1, section 27's L is
  // Edit12.
  QLineEdit* SectionEdit(int section, furnace::SectionField field) const;
  // The whole current text of that field, UTF-8, visible or not.
  std::string SectionText(int section, furnace::SectionField field) const;
  // Replaces that field's text (opening a constants file).
  void SetSectionText(int section, furnace::SectionField field, const std::string& text);

  // Copies the text of section `section`'s field to the same field of the
  // other 41 sections ("Применить ко всем секциям"), as one step of
  // `history` when one is set.
  void ApplyToAllSections(int section, furnace::SectionField field);
  void SetHistory(FieldTextHistory* history) { history_ = history; }

  // Shows the window and puts the focus on that field with its whole text
  // selected, as after a run that stopped on that text.
  void SelectField(int section, furnace::SectionField field);

  // The context menu of a field: the field's own edit commands, then
  // "Применить ко всем секциям". The caller owns it.
  QMenu* FieldContextMenu(int section, furnace::SectionField field);

 public slots:
  // "Выход" (below the visible area, reached with Tab), and Esc: closes the
  // window, which only hides it.
  void Button1Click();

 private:
  void CreateControls(const furnace::FieldTexts& initial);
  void CreateConnections();

  QGroupBox* GroupBox2 = nullptr;
  QPushButton* Button1 = nullptr;
  FieldTextHistory* history_ = nullptr;
  // [section - 1][D, L, T zad]
  std::array<std::array<QLineEdit*, 3>, furnace::kSectionCount> section_edits_{};
};

#pragma once
// The global constants window: the texts of S (time step), K (mode count)
// and A (conductivity). It only holds texts; the computation parses them.

#include <string>

#include <QWidget>

#include "engine/model/field_texts.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  // Created hidden, owned by `owner` (the main window): it stays in front of
  // it and has no taskbar entry of its own. The fields start with the global
  // texts of `initial`.
  TForm3(const furnace::FieldTexts& initial, QWidget* owner);

  // The whole current text of a field, UTF-8, visible or not.
  std::string GlobalText(furnace::GlobalField field) const;
  // The field of S (Edit12), K (Edit11) or A (Edit1).
  QLineEdit* GlobalEdit(furnace::GlobalField field) const;
  // Replaces a field's text (opening a constants file).
  void SetGlobalText(furnace::GlobalField field, const std::string& text);

  // Shows the window and puts the focus on the field with its whole text
  // selected, as after a run that stopped on that text.
  void SelectField(furnace::GlobalField field);

 public slots:
  // "Выход", and Esc: closes the window, which only hides it.
  void Button1Click();

 private:
  void CreateControls(const furnace::FieldTexts& initial);
  void CreateConnections();

  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label22 = nullptr;
  QLabel* Label23 = nullptr;
  QLabel* Label13 = nullptr;
  QLineEdit* Edit12 = nullptr;  // S
  QLineEdit* Edit11 = nullptr;  // K
  QLineEdit* Edit1 = nullptr;   // A
  QPushButton* Button1 = nullptr;
};

/*
 * Builds the dialog for three constants and gives the rest of the program their texts by
 * GlobalField. The constructor sets up the window, then creates the controls, then connects them,
 * an order the later steps rely on. After that, reading, replacing and selecting a text go through
 * GlobalEdit, which maps a field to its edit. Texts pass through unparsed.
 */
#include "ui/forms/Unit3.h"

#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "ui/forms/form_controls.h"

using furnace::ControlRect;
using furnace::GlobalField;
using furnace::LabelSizing;

namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

TForm3::TForm3(const furnace::FieldTexts& initial, QWidget* owner) : QWidget(owner, Qt::Dialog) {
  setObjectName(QStringLiteral("Form3"));
  // Comes before the controls because MakeLabel measures captions with the font they inherit from
  // this window.
  furnace::SetUpFormWindow(this, QStringLiteral("Глобальные константы"), 355, 151, 11);
  CreateControls(initial);
  CreateConnections();
}

void TForm3::CreateControls(const furnace::FieldTexts& initial) {
  // The other controls are children of this box, so their positions count from its corner: Edit11
  // at (36, 61) lies at (44, 69) in the window.
  GroupBox2 = furnace::MakeGroupBox(this, "GroupBox2",
                                    QStringLiteral("Глобальные константы Тунельной печи конвеерного типа"),
                                    ControlRect{8, 8, 337, 129});
  // Created in their tab order, K, S, A, then the exit button.
  Edit11 = furnace::MakeEdit(GroupBox2, QStringLiteral("Edit11"),
                             Text(initial.GlobalText(GlobalField::ModeCount)),
                             ControlRect{36, 61, 45, 21});
  Edit12 = furnace::MakeEdit(GroupBox2, QStringLiteral("Edit12"),
                             Text(initial.GlobalText(GlobalField::TimeStep)),
                             ControlRect{36, 34, 45, 21});
  Edit1 = furnace::MakeEdit(GroupBox2, QStringLiteral("Edit1"),
                            Text(initial.GlobalText(GlobalField::Conductivity)),
                            ControlRect{36, 88, 45, 21});
  Button1 = furnace::MakeButton(GroupBox2, "Button1", QStringLiteral("Выход"),
                                ControlRect{240, 59, 75, 25});

  Label12 = furnace::MakeLabel(GroupBox2, QStringLiteral("Label12"), QStringLiteral("S"),
                               ControlRect{16, 37, 6, 13});
  Label11 = furnace::MakeLabel(GroupBox2, QStringLiteral("Label11"), QStringLiteral("K"),
                               ControlRect{16, 64, 6, 13});
  Label1 = furnace::MakeLabel(GroupBox2, QStringLiteral("Label1"), QStringLiteral("A"),
                              ControlRect{15, 91, 7, 13});
  Label22 = furnace::MakeLabel(GroupBox2, QStringLiteral("Label22"),
                               QStringLiteral("Шаг по времени"), ControlRect{99, 37, 81, 13});
  Label23 = furnace::MakeLabel(GroupBox2, QStringLiteral("Label23"),
                               QStringLiteral("Количество  мод"), ControlRect{99, 64, 85, 13});
  // Wrapped at 96 pixels, the caption ends at x = 195; FitText would widen it to one long line.
  Label13 = furnace::MakeLabel(GroupBox2, QStringLiteral("Label13"),
                               QStringLiteral("Коэффециент теплопроводности"),
                               ControlRect{99, 85, 96, 26}, LabelSizing::FixedWrapped);

  furnace::ChainTabOrder({Edit11, Edit12, Edit1, Button1});
}

void TForm3::CreateConnections() {
  connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  // A plain QWidget does not close on Esc as QDialog does. The shortcut works whichever field of
  // the window has the focus.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TForm3::Button1Click);
}

QLineEdit* TForm3::GlobalEdit(GlobalField field) const {
  switch (field) {
    case GlobalField::TimeStep:
      return Edit12;
    case GlobalField::ModeCount:
      return Edit11;
    case GlobalField::Conductivity:
      return Edit1;
  }
  // Reached only by a value no case names; callers use the result without a null check.
  return Edit1;
}

std::string TForm3::GlobalText(GlobalField field) const {
  return GlobalEdit(field)->text().toStdString();
}

void TForm3::SetGlobalText(GlobalField field, const std::string& text) {
  QLineEdit* edit = GlobalEdit(field);
  edit->setText(QString::fromStdString(text));
  // setText leaves the cursor at the end, which would scroll a long text to its tail.
  edit->setCursorPosition(0);
}

void TForm3::SelectField(GlobalField field) {
  // Shown and activated first, so that the edit can take the keyboard focus.
  furnace::ShowAndBringToFront(this);
  QLineEdit* edit = GlobalEdit(field);
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

// The edits outlive closing, so GlobalText still reads them.
void TForm3::Button1Click() { close(); }

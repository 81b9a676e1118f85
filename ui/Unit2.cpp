/*
 * Builds the dialog of per-section constants as a grid of small blocks, each with a title and
 * three edit fields (D, L, T zad), from the position and numbering tables at the top. The
 * constructor first creates the controls, which fills section_edits_, and then connects them; that
 * order matters because the connections look the fields up again. Afterwards the edit fields
 * themselves hold the data: reads, writes, selection and the "apply to all" command all reach them
 * through SectionEdit, with sections counted from 1. Bulk changes go through history_ when one is
 * set.
 */
#include "ui/Unit2.h"

#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <vector>

#include "ui/field_text_history.h"
#include "ui/form_controls.h"

using furnace::ControlRect;
using furnace::SectionField;

namespace {

// One section's fields: the numbers of their names (D, L, T zad) and their
// tab positions within the group box.
struct SectionFieldNames {
  int d_edit, l_edit, t_edit;
  // Zero-based places in one tab chain shared by all sections, not places within the section.
  int d_tab, l_tab, t_tab;
};

// Row order is section order, so section n is row n - 1. Neither the edit numbers nor the tab
// positions follow a formula: section 2 has D in Edit1 at position 71, between the D fields of
// sections 24 (70) and 25 (72), while its L and T zad sit at 4 and 3. Together the tab positions
// must use 0 to 125 exactly once, since each one is an index into the tab order.
constexpr std::array<SectionFieldNames, furnace::kSectionCount> kSectionFields = {{
    {8, 7, 6, 2, 1, 0},           // 1
    {1, 3, 2, 71, 4, 3},          // 2
    {10, 9, 5, 7, 6, 5},          // 3
    {15, 14, 13, 10, 9, 8},       // 4
    {18, 17, 16, 13, 12, 11},     // 5
    {21, 20, 19, 16, 15, 14},     // 6
    {24, 23, 22, 19, 18, 17},     // 7
    {27, 26, 25, 22, 21, 20},     // 8
    {30, 29, 28, 25, 24, 23},     // 9
    {33, 32, 31, 28, 27, 26},     // 10
    {36, 35, 34, 31, 30, 29},     // 11
    {39, 38, 37, 34, 33, 32},     // 12
    {42, 41, 40, 37, 36, 35},     // 13
    {45, 44, 43, 40, 39, 38},     // 14
    {48, 47, 46, 43, 42, 41},     // 15
    {51, 50, 49, 46, 45, 44},     // 16
    {54, 53, 52, 49, 48, 47},     // 17
    {57, 56, 55, 52, 51, 50},     // 18
    {60, 59, 58, 55, 54, 53},     // 19
    {63, 62, 61, 58, 57, 56},     // 20
    {66, 65, 64, 61, 60, 59},     // 21
    {69, 68, 67, 64, 63, 62},     // 22
    {72, 71, 70, 67, 66, 65},     // 23
    {75, 74, 73, 70, 69, 68},     // 24
    {4, 80, 81, 72, 79, 80},      // 25
    {77, 78, 79, 76, 77, 78},     // 26
    {76, 12, 11, 75, 74, 73},     // 27
    {82, 92, 93, 81, 91, 92},     // 28
    {89, 90, 91, 88, 89, 90},     // 29
    {86, 87, 88, 85, 86, 87},     // 30
    {83, 84, 85, 82, 83, 84},     // 31
    {103, 104, 105, 102, 103, 104},  // 32
    {100, 101, 102, 99, 100, 101},   // 33
    {94, 98, 99, 93, 97, 98},        // 34
    {95, 96, 97, 94, 95, 96},        // 35
    {113, 114, 106, 112, 113, 105},  // 36
    {110, 111, 112, 109, 110, 111},  // 37
    {107, 108, 109, 106, 107, 108},  // 38
    {115, 125, 126, 114, 124, 125},  // 39
    {122, 123, 124, 121, 122, 123},  // 40
    {119, 120, 121, 118, 119, 120},  // 41
    {116, 117, 118, 115, 116, 117},  // 42
}};

// Three fields for each of 42 sections, 126 in all; this is also the tab index of the exit button,
// which comes after them.
constexpr int kFieldCount = 3 * furnace::kSectionCount;
// Columns times rows must cover every section, because the block of a section is computed from its
// number and indexes both position tables.
constexpr int kColumns = 6;
constexpr int kRows = 7;

// Left edges of the controls of each column of blocks.
struct ColumnLefts {
  // The T zad label is wider than D and L, so it has a left edge of its own further to the left.
  int t_label, dl_label, field, right_label, title;
};
constexpr std::array<ColumnLefts, kColumns> kColumnLefts = {{
    {11, 25, 36, 68, 94},
    {189, 205, 215, 247, 272},
    {356, 370, 381, 414, 439},
    {523, 544, 553, 585, 610},
    {692, 710, 721, 753, 757},
    {860, 881, 892, 928, 943},
}};

// Top edges of each row of blocks: the title, then the D, L and T zad rows.
struct RowTops {
  int title;
  std::array<int, 3> field;  // D, L, T zad
};
constexpr std::array<RowTops, kRows> kRowTops = {{
    {11, {23, 45, 68}},
    {86, {99, 121, 144}},
    {161, {180, 202, 224}},
    {241, {260, 282, 303}},
    {328, {342, 367, 388}},
    {409, {428, 449, 470}},
    {494, {509, 530, 551}},
}};

constexpr int kLabelHeight = 11;
constexpr int kFieldWidth = 30;
constexpr int kFieldHeight = 19;

// These are indexed by kind: 0 for D, 1 for L, 2 for T zad. The left texts and names are converted
// as Latin-1 and so must stay ASCII; the right texts are converted as UTF-8.
const char* const kLeftTexts[3] = {"D", "L", "T zad"};
const char* const kLeftNames[3] = {"D", "L", "TZad"};
constexpr int kLeftWidths[3] = {7, 4, 23};
const char* const kRightTexts[3] = {"количество точек нагрева", "Длинна отрезка в метрах",
                                    "Заданная температура"};
constexpr int kRightWidths[3] = {114, 111, 102};

// Relies on the enumerators running from 0 in the order D, L, T zad, the same order as the kind
// loop in CreateControls.
int FieldIndex(SectionField field) { return static_cast<int>(field); }

QString EditName(int number) { return QStringLiteral("Edit%1").arg(number); }

// The designed places of the labels that do not follow the column and row
// tables.
QPoint TitlePlace(int section, QPoint regular) {
  switch (section) {
    case 10: return {267, regular.y()};
    case 29: return {regular.x(), 8};
    case 36: return {928, 8};
    case 37: return {928, regular.y()};
    case 38: return {931, regular.y()};
    default: return regular;
  }
}

// Receives a place that already includes the first-row shift, so section 22 moves from x 523 to
// 521 but keeps y 70 (68 + 2). Sections 19 and 33 replace y altogether: 392 instead of 388.
QPoint TZadLabelPlace(int section, QPoint regular) {
  switch (section) {
    case 22:
    case 24: return {521, regular.y()};
    case 23: return {524, regular.y()};
    case 37: return {863, regular.y()};
    case 19: return {355, 392};
    case 33: return {regular.x(), 392};
    default: return regular;
  }
}

}  // namespace

// Qt::Dialog makes this a window of its own despite having a parent; the owner still deletes it.
TForm2::TForm2(const furnace::FieldTexts& initial, QWidget* owner) : QWidget(owner, Qt::Dialog) {
  setObjectName(QStringLiteral("Form2"));
  furnace::SetUpFormWindow(this, QStringLiteral("Константы"), 1064, 584, 11);
  CreateControls(initial);
  CreateConnections();
}

void TForm2::CreateControls(const furnace::FieldTexts& initial) {
  GroupBox2 = furnace::MakeGroupBox(this, "GroupBox2", QStringLiteral("Константы печи"),
                                    ControlRect{3, 0, 1057, 577});
  // Everything inside the group box, the exit button included, uses its
  // smaller font.
  furnace::SetGroupBoxFont(GroupBox2, furnace::FormFont(9));

  // Filled by tab position rather than in creation order, as the loop runs section by section. A
  // position missing from the table would leave a null entry in the chain.
  std::vector<QWidget*> tab_order(kFieldCount, nullptr);
  for (int section = 1; section <= furnace::kSectionCount; ++section) {
    // Blocks run down each column before moving right. Section 10 gives column 9 / 7 = 1 and row 9
    // % 7 = 2, the third block of the second column.
    const int column = (section - 1) / kRows;
    const int row = (section - 1) % kRows;
    const ColumnLefts& left = kColumnLefts[column];
    const RowTops& top = kRowTops[row];
    const SectionFieldNames& names = kSectionFields[section - 1];
    const int edit_numbers[3] = {names.d_edit, names.l_edit, names.t_edit};
    const int tab_positions[3] = {names.d_tab, names.l_tab, names.t_tab};
    const QString prefix = QStringLiteral("LabelSection%1").arg(section);

    const QPoint title = TitlePlace(section, QPoint(left.title, top.title));
    // Two-digit section numbers need the wider title, 58 pixels instead of 53.
    furnace::MakeLabel(GroupBox2, prefix + QStringLiteral("Title"),
                       QStringLiteral("Секция № %1").arg(section),
                       ControlRect{title.x(), title.y(), section <= 9 ? 53 : 58, kLabelHeight});

    for (int kind = 0; kind < 3; ++kind) {
      const SectionField field = static_cast<SectionField>(kind);
      const int field_top = top.field[kind];
      // In the first row the labels sit 2 pixels below their fields; the right
      // labels of the last column one pixel further down.
      const int label_top = field_top + (row == 0 ? 2 : 0);
      // The two shifts add up: in section 36 (first row, last column) the D field is at 23, its
      // left label at 25 and its right label at 26.
      const int right_top = label_top + (column == kColumns - 1 ? 1 : 0);

      const int left_x = kind == 2 ? left.t_label : left.dl_label;
      QPoint left_place(left_x, label_top);
      if (kind == 2) left_place = TZadLabelPlace(section, left_place);
      furnace::MakeLabel(GroupBox2, prefix + QString::fromLatin1(kLeftNames[kind]),
                         QString::fromLatin1(kLeftTexts[kind]),
                         ControlRect{left_place.x(), left_place.y(), kLeftWidths[kind], kLabelHeight});
      furnace::MakeLabel(GroupBox2, prefix + QString::fromLatin1(kLeftNames[kind]) + QStringLiteral("Text"),
                         QString::fromUtf8(kRightTexts[kind]),
                         ControlRect{left.right_label, right_top, kRightWidths[kind], kLabelHeight});

      QLineEdit* edit = furnace::MakeEdit(
          GroupBox2, EditName(edit_numbers[kind]),
          QString::fromStdString(initial.SectionText(section, field)),
          ControlRect{left.field, field_top, kFieldWidth, kFieldHeight});
      // Keeps the pointer for SectionEdit, so later code never has to find a field by its
      // irregular object name.
      section_edits_[section - 1][FieldIndex(field)] = edit;
      tab_order[tab_positions[kind]] = edit;
    }
  }

  // Below the group box's lower edge and the client area: never visible, but
  // still reached with Tab after the last field.
  Button1 = furnace::MakeButton(GroupBox2, "Button1", QStringLiteral("Выход"),
                                ControlRect{500, 702, 75, 25});
  // Appended after the 126 field slots, so it lands at index 126, the end of the chain.
  tab_order.push_back(Button1);
  furnace::ChainTabOrder(tab_order);
}

void TForm2::CreateConnections() {
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  // A plain QWidget does not close on Escape as a QDialog does, hence the explicit shortcut.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TForm2::Button1Click);
  for (int section = 1; section <= furnace::kSectionCount; ++section) {
    for (SectionField field : furnace::kSectionFields) {
      QLineEdit* edit = SectionEdit(section, field);
      edit->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(edit, &QWidget::customContextMenuRequested, this,
              [this, edit, section, field](const QPoint& place) {
                QMenu* menu = FieldContextMenu(section, field);
                // popup() returns at once while the menu is still open, so the menu cannot be
                // deleted here; it deletes itself when closed.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(edit->mapToGlobal(place));
              });
    }
  }
}

// Extends the standard edit menu with the bulk command. The caller owns the returned menu and must
// arrange its deletion, as the popup handler does. The action reads the field's text when it is
// triggered, not when the menu is built.
QMenu* TForm2::FieldContextMenu(int section, SectionField field) {
  QMenu* menu = SectionEdit(section, field)->createStandardContextMenu();
  menu->addSeparator();
  QAction* apply = menu->addAction(QStringLiteral("Применить ко всем секциям"));
  apply->setObjectName(QStringLiteral("ApplyToAllSections"));
  connect(apply, &QAction::triggered, this,
          [this, section, field] { ApplyToAllSections(section, field); });
  return menu;
}

// Copies one field's text, even an empty one, into the same field of every other section; the
// source is skipped and keeps its cursor and selection. The text is copied without being parsed.
void TForm2::ApplyToAllSections(int section, SectionField field) {
  const QString text = SectionEdit(section, field)->text();
  // Captures text by reference, so this callable must not be run after the function returns.
  const auto apply = [this, section, field, &text] {
    for (int other = 1; other <= furnace::kSectionCount; ++other)
      if (other != section) SectionEdit(other, field)->setText(text);
  };
  if (history_ != nullptr)
    history_->Record(QStringLiteral("Применить ко всем секциям"), apply);
  else
    apply();
}

void TForm2::SetSectionText(int section, SectionField field, const std::string& text) {
  QLineEdit* edit = SectionEdit(section, field);
  edit->setText(QString::fromStdString(text));
  // setText leaves the cursor at the end, which in a 30-pixel field would scroll a long number's
  // first digits out of view.
  edit->setCursorPosition(0);
}

// Shows the window before moving the focus, so that the field can take keyboard input at once.
// With the whole text selected, the next typed character replaces it.
void TForm2::SelectField(int section, SectionField field) {
  furnace::ShowAndBringToFront(this);
  QLineEdit* edit = SectionEdit(section, field);
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

// Every access to a field passes here. A section outside 1 to 42 throws std::out_of_range: 0
// becomes -1, which the cast turns into a huge index that at() rejects. The field index is not
// range-checked.
QLineEdit* TForm2::SectionEdit(int section, SectionField field) const {
  return section_edits_.at(static_cast<std::size_t>(section - 1))[FieldIndex(field)];
}

// Returns the text as it stands in the field at this moment, in UTF-8, including edits not yet
// confirmed with Enter.
std::string TForm2::SectionText(int section, SectionField field) const {
  return SectionEdit(section, field)->text().toStdString();
}

void TForm2::Button1Click() { close(); }

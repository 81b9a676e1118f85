// The section constants window: its 126 fields, their names, places, start
// texts and tab order, its labels, and the hidden exit button.

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

#include "engine/constants/field_text_table.h"
#include "ui/forms/Unit2.h"
#include "ui_test_support.h"

using furnace::SectionField;

namespace {

// The design's field table: section, field numbers (D, L, T zad), D start
// text, tab positions (D, L, T zad).
struct FieldRow {
  // Sections count from 1 to 42 and run down the columns seven at a time; sectionFields derives
  // both the column and the row from this number.
  int section;
  // Each number is the N of a control named EditN. Over the table every number from 1 to 126
  // occurs exactly once, but not in section order: section 25 uses 4, 80 and 81.
  int d, l, t;
  // Only the D text differs between sections, so only it is stored here; the L and T zad start
  // texts are constants in sectionFields.
  const char* d_text;
  // Positions count from 0 and must fill 0 to 125 without gap or repeat, because
  // tabOrderEndsOnHiddenExitButton uses them as list indexes.
  int d_tab, l_tab, t_tab;
};
// Within a section the order is mostly T zad, L, D, but section 2 breaks it: its T zad and L sit
// at 3 and 4 while its D waits until 71, between sections 24 and 25.
const FieldRow kFields[] = {
    {1, 8, 7, 6, "5", 2, 1, 0},          {2, 1, 3, 2, "8", 71, 4, 3},
    {3, 10, 9, 5, "7", 7, 6, 5},         {4, 15, 14, 13, "5", 10, 9, 8},
    {5, 18, 17, 16, "7", 13, 12, 11},    {6, 21, 20, 19, "5", 16, 15, 14},
    {7, 24, 23, 22, "7", 19, 18, 17},    {8, 27, 26, 25, "4", 22, 21, 20},
    {9, 30, 29, 28, "7", 25, 24, 23},    {10, 33, 32, 31, "4", 28, 27, 26},
    {11, 36, 35, 34, "5", 31, 30, 29},   {12, 39, 38, 37, "7", 34, 33, 32},
    {13, 42, 41, 40, "4", 37, 36, 35},   {14, 45, 44, 43, "7", 40, 39, 38},
    {15, 48, 47, 46, "7", 43, 42, 41},   {16, 51, 50, 49, "4", 46, 45, 44},
    {17, 54, 53, 52, "7", 49, 48, 47},   {18, 57, 56, 55, "5", 52, 51, 50},
    {19, 60, 59, 58, "7", 55, 54, 53},   {20, 63, 62, 61, "4", 58, 57, 56},
    {21, 66, 65, 64, "7", 61, 60, 59},   {22, 69, 68, 67, "7", 64, 63, 62},
    {23, 72, 71, 70, "4", 67, 66, 65},   {24, 75, 74, 73, "7", 70, 69, 68},
    {25, 4, 80, 81, "7", 72, 79, 80},    {26, 77, 78, 79, "5", 76, 77, 78},
    {27, 76, 12, 11, "6", 75, 74, 73},   {28, 82, 92, 93, "5", 81, 91, 92},
    {29, 89, 90, 91, "6", 88, 89, 90},   {30, 86, 87, 88, "5", 85, 86, 87},
    {31, 83, 84, 85, "6", 82, 83, 84},   {32, 103, 104, 105, "6", 102, 103, 104},
    {33, 100, 101, 102, "5", 99, 100, 101}, {34, 94, 98, 99, "6", 93, 97, 98},
    {35, 95, 96, 97, "5", 94, 95, 96},   {36, 113, 114, 106, "6", 112, 113, 105},
    {37, 110, 111, 112, "5", 109, 110, 111}, {38, 107, 108, 109, "6", 106, 107, 108},
    {39, 115, 125, 126, "6", 114, 124, 125}, {40, 122, 123, 124, "5", 121, 122, 123},
    {41, 119, 120, 121, "6", 118, 119, 120}, {42, 116, 117, 118, "5", 115, 116, 117},
};

// Left edge of the fields per column, top edge of the D, L, T zad fields per row.
const int kFieldLeft[6] = {36, 215, 381, 553, 721, 892};
// Indexed by row, then by kind with 0 for D, 1 for L and 2 for T zad. The gaps are uneven (23, 45,
// 68 in the first row but 342, 367, 388 in the fifth), so the values are listed and not computed.
const int kFieldTop[7][3] = {{23, 45, 68},    {99, 121, 144},  {180, 202, 224}, {260, 282, 303},
                             {342, 367, 388}, {428, 449, 470}, {509, 530, 551}};

QString EditName(int number) { return QStringLiteral("Edit%1").arg(number); }

}  // namespace

// Checks one fresh TForm2 per test function and per data row. Controls are found by object name
// and compared with the tables above, while SectionEdit and SectionText are checked against those
// same controls, which ties the visible fields to what the computation gets. Tests that need
// keyboard focus must call ShowAndActivate first, since init leaves the window hidden.
class Form2Test : public QObject {
  Q_OBJECT

 private:
  // Handed to the TForm2 constructor and destroyed in cleanup; the tests never show it.
  std::unique_ptr<QWidget> owner_;
  // Never deleted by the test itself. It is stale between cleanup and the next init, so nothing
  // may keep it across test functions.
  TForm2* form2_ = nullptr;

  // The search goes through all descendants, so the group box in between does not matter. A
  // missing field gives nullptr, which sectionFields checks before using the result.
  QLineEdit* Edit(int number) const {
    return form2_->findChild<QLineEdit*>(EditName(number));
  }
  // Keyboard focus belongs to the active window, so the tests that read
  // QApplication::focusWidget() have to wait here until activation has really happened.
  void ShowAndActivate() {
    form2_->show();
    form2_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form2_));
  }

 private slots:
  // Qt Test runs this before each test function and again for each data row, so texts changed by
  // one test never reach the next; sectionFields alone builds 42 windows.
  void init() {
    owner_ = std::make_unique<QWidget>();
    form2_ = new TForm2(furnace::FieldTextTable(), owner_.get());
  }
  void cleanup() { owner_.reset(); }

  void window() {
    QCOMPARE(form2_->objectName(), QStringLiteral("Form2"));
    QCOMPARE(form2_->windowTitle(), QStringLiteral("Константы"));
    QCOMPARE(form2_->size(), QSize(1064, 584));
    QCOMPARE(form2_->font().pixelSize(), 11);
    QVERIFY(!form2_->isVisible());
    auto* box = form2_->findChild<QGroupBox*>(QStringLiteral("GroupBox2"));
    QVERIFY(box != nullptr);
    QCOMPARE(box->parentWidget(), form2_);
    QCOMPARE(box->geometry(), QRect(3, 0, 1057, 577));
    QCOMPARE(box->title(), QStringLiteral("Константы печи"));
    QCOMPARE(box->font().pixelSize(), 9);
    // 42 sections with three fields each make 126.
    QCOMPARE(form2_->findChildren<QLineEdit*>().size(), 126);
    // 42 sections with seven labels each make 294: the title, the three short names D, L and T
    // zad, and a description beside each field.
    QCOMPARE(form2_->findChildren<QLabel*>().size(), 294);
  }

  void sectionFields_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("l");
    QTest::addColumn<int>("t");
    QTest::addColumn<QString>("d_text");
    // The values must be streamed in the order in which the columns were added above, with
    // matching types.
    for (const FieldRow& row : kFields)
      QTest::addRow("section %d", row.section)
          << row.section << row.d << row.l << row.t << QString::fromLatin1(row.d_text);
  }
  void sectionFields() {
    QFETCH(int, section);
    QFETCH(int, d);
    QFETCH(int, l);
    QFETCH(int, t);
    QFETCH(QString, d_text);
    // This array, start_texts and fields share one index, kind, in the order D, L, T zad, which is
    // also the order inside a kFieldTop row. Reordering one means reordering all of them.
    const int numbers[3] = {d, l, t};
    const QString start_texts[3] = {d_text, QStringLiteral("10"), QStringLiteral("0,3")};
    const SectionField fields[3] = {SectionField::PointCount, SectionField::SegmentLength,
                                    SectionField::SetTemperature};
    // Section 9 gives column 8 / 7 = 1 and row 8 % 7 = 1, so its D field Edit30 is expected at
    // left 215, top 99. Section 42 gives column 5 and row 6, the last cell.
    const int column = (section - 1) / 7;
    const int row = (section - 1) % 7;
    for (int kind = 0; kind < 3; ++kind) {
      QLineEdit* edit = Edit(numbers[kind]);
      QVERIFY2(edit != nullptr, qPrintable(EditName(numbers[kind])));
      QCOMPARE(edit->parentWidget()->objectName(), QStringLiteral("GroupBox2"));
      QCOMPARE(edit->geometry(), QRect(kFieldLeft[column], kFieldTop[row][kind], 30, 19));
      QCOMPARE(edit->font().pixelSize(), 9);
      QCOMPARE(edit->text(), start_texts[kind]);
      // Compares pointers, not texts: many fields start with equal texts, so only identity proves
      // that the section and kind lead to the right control.
      QCOMPARE(form2_->SectionEdit(section, fields[kind]), edit);
      // The computation reads the whole text as it stands, blanks included.
      edit->setText(QStringLiteral(" ") + EditName(numbers[kind]) + QStringLiteral("é "));
      // The text holds the field's own name, so a mix-up of two fields would show. The accented
      // letter checks that SectionText returns UTF-8, which is what fromStdString decodes.
      QCOMPARE(QString::fromStdString(form2_->SectionText(section, fields[kind])),
               QStringLiteral(" ") + EditName(numbers[kind]) + QStringLiteral("é "));
    }
  }

  void fieldsHaveNoLengthLimit() {
    const QString long_text(100000, QLatin1Char('7'));
    // A QLineEdit cuts its text at 32767 characters by default, so this passes only if the form
    // raises that limit. Edit8 is the D field of section 1, and each digit is one byte in the
    // returned string.
    Edit(8)->setText(long_text);
    QCOMPARE(form2_->SectionText(1, SectionField::PointCount).size(), std::size_t{100000});
  }

  // Labels that follow the column and row tables, and every exception.
  void labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("size");
    // Designed sizes shared by many rows: the short names D, L and T zad, then the three
    // descriptions.
    const QSize d(7, 11), l(4, 11), tz(23, 11), dt(114, 11), lt(111, 11), tt(102, 11);
    QTest::newRow("title 1") << "LabelSection1Title" << "Секция № 1" << QPoint(94, 11) << QSize(53, 11);
    // The field is at (36, 23), so the D label stands 11 to its left and 2 below its top. The
    // description in the row "D text 1" starts 32 to the right of the field's left edge, at 68.
    QTest::newRow("D 1, row 1 two below") << "LabelSection1D" << "D" << QPoint(25, 25) << d;
    QTest::newRow("L 1") << "LabelSection1L" << "L" << QPoint(25, 47) << l;
    QTest::newRow("T zad 1") << "LabelSection1TZad" << "T zad" << QPoint(11, 70) << tz;
    QTest::newRow("D text 1") << "LabelSection1DText" << "количество точек нагрева" << QPoint(68, 25) << dt;
    QTest::newRow("L text 2") << "LabelSection2LText" << "Длинна отрезка в метрах" << QPoint(68, 121) << lt;
    // Section 9 is in the second row, where the offset of 2 is gone: 215 + 32 = 247, and 144 is
    // the top of the T zad field itself.
    QTest::newRow("T text 9") << "LabelSection9TZadText" << "Заданная температура" << QPoint(247, 144) << tt;
    QTest::newRow("title 9") << "LabelSection9Title" << "Секция № 9" << QPoint(272, 86) << QSize(53, 11);
    QTest::newRow("title 10 moved left") << "LabelSection10Title" << "Секция № 10" << QPoint(267, 161) << QSize(58, 11);
    QTest::newRow("title 11") << "LabelSection11Title" << "Секция № 11" << QPoint(272, 241) << QSize(58, 11);
    QTest::newRow("title 29 raised") << "LabelSection29Title" << "Секция № 29" << QPoint(757, 8) << QSize(58, 11);
    QTest::newRow("title 36") << "LabelSection36Title" << "Секция № 36" << QPoint(928, 8) << QSize(58, 11);
    QTest::newRow("title 37") << "LabelSection37Title" << "Секция № 37" << QPoint(928, 86) << QSize(58, 11);
    QTest::newRow("title 38") << "LabelSection38Title" << "Секция № 38" << QPoint(931, 161) << QSize(58, 11);
    QTest::newRow("title 42") << "LabelSection42Title" << "Секция № 42" << QPoint(943, 494) << QSize(58, 11);
    QTest::newRow("T zad 22") << "LabelSection22TZad" << "T zad" << QPoint(521, 70) << tz;
    QTest::newRow("T zad 23") << "LabelSection23TZad" << "T zad" << QPoint(524, 144) << tz;
    QTest::newRow("T zad 24") << "LabelSection24TZad" << "T zad" << QPoint(521, 224) << tz;
    QTest::newRow("T zad 25") << "LabelSection25TZad" << "T zad" << QPoint(523, 303) << tz;
    // Section 19 lies in the fifth row, whose T zad field has its top at 388; the label is 4 below
    // that.
    QTest::newRow("T zad 19") << "LabelSection19TZad" << "T zad" << QPoint(355, 392) << tz;
    QTest::newRow("T zad 33") << "LabelSection33TZad" << "T zad" << QPoint(692, 392) << tz;
    QTest::newRow("T zad 37") << "LabelSection37TZad" << "T zad" << QPoint(863, 144) << tz;
    QTest::newRow("D 36, row 1") << "LabelSection36D" << "D" << QPoint(881, 25) << d;
    QTest::newRow("D text 36, one lower") << "LabelSection36DText" << "количество точек нагрева" << QPoint(928, 26) << dt;
    QTest::newRow("L text 36") << "LabelSection36LText" << "Длинна отрезка в метрах" << QPoint(928, 48) << lt;
    QTest::newRow("T text 36") << "LabelSection36TZadText" << "Заданная температура" << QPoint(928, 71) << tt;
    QTest::newRow("T text 42") << "LabelSection42TZadText" << "Заданная температура" << QPoint(928, 552) << tt;
    QTest::newRow("L 35") << "LabelSection35L" << "L" << QPoint(710, 530) << l;
  }
  void labels() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, place);
    QFETCH(QSize, size);
    auto* label = form2_->findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), place);
    // At least the designed size, and wide enough for its text in the font
    // that was loaded.
    QVERIFY(label->width() >= size.width() && label->height() >= size.height());
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    QCOMPARE(label->font().pixelSize(), 9);
  }

  void tabOrderEndsOnHiddenExitButton() {
    // Starts as 126 empty names. A position missing from kFields would leave its entry empty and
    // fail the comparison with the focused control.
    QList<QString> expected(126);
    for (const FieldRow& row : kFields) {
      expected[row.d_tab] = EditName(row.d);
      expected[row.l_tab] = EditName(row.l);
      expected[row.t_tab] = EditName(row.t);
    }
    // The button lands at index 126 and the first field again at 127, so the loop below sends 127
    // Tab keys and closes the circle.
    expected << QStringLiteral("Button1") << expected.first();  // and round again

    ShowAndActivate();
    QCOMPARE(QApplication::focusWidget(), Edit(6));  // tab position 0 takes the focus first
    for (int i = 1; i < expected.size(); ++i) {
      // The key goes to whatever has the focus now, so each step depends on the one before and the
      // first wrong stop ends the test.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), expected[i]);
    }
  }

  void exitButtonIsBelowTheVisibleArea() {
    auto* exit = form2_->findChild<QPushButton*>(QStringLiteral("Button1"));
    QVERIFY(exit != nullptr);
    QCOMPARE(exit->parentWidget()->objectName(), QStringLiteral("GroupBox2"));
    // The top of 702 lies below the group box, which is only 577 high. The button is clipped, not
    // hidden, and so can still take the focus by Tab.
    QCOMPARE(exit->geometry(), QRect(500, 702, 75, 25));
    QCOMPARE(exit->text(), QStringLiteral("Выход"));
    QCOMPARE(exit->font().pixelSize(), 9);
    // A window that is not shown has empty visible regions anyway, so the check below means
    // something only after this.
    ShowAndActivate();
    QVERIFY(exit->visibleRegion().isEmpty());
  }

  void exitButtonFromKeyboardHidesAndKeepsTexts_data() {
    QTest::addColumn<int>("key");
    // The key travels as an int column and is cast back to Qt::Key when it is sent.
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Enter") << int(Qt::Key_Return);
  }
  void exitButtonFromKeyboardHidesAndKeepsTexts() {
    QFETCH(int, key);
    ShowAndActivate();
    Edit(12)->setText(QStringLiteral("11,5"));
    auto* exit = form2_->findChild<QPushButton*>(QStringLiteral("Button1"));
    // Starts at the last field, the T zad of section 39, to reach the button with a single Tab.
    Edit(126)->setFocus(Qt::TabFocusReason);  // tab position 125
    QTest::keyClick(Edit(126), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), exit);
    QTest::keyClick(exit, Qt::Key(key));
    QVERIFY(!form2_->isVisible());
    // The same window object is shown again, so hiding must neither destroy it nor reset its
    // fields. Edit12 is the L field of section 27.
    form2_->show();
    QCOMPARE(Edit(12)->text(), QStringLiteral("11,5"));
    QCOMPARE(form2_->SectionText(27, SectionField::SegmentLength), "11,5");
  }

  void titleBarCloseOnlyHides() {
    ShowAndActivate();
    Edit(4)->setText(QStringLiteral("9"));
    // close() returns true when the window accepted the closing. The object has to survive it,
    // because its text is read two lines further on.
    QVERIFY(form2_->close());
    QVERIFY(!form2_->isVisible());
    QCOMPARE(form2_->SectionText(25, SectionField::PointCount), "9");
  }

  void escapeHidesAndKeepsTexts() {
    ShowAndActivate();
    Edit(63)->setFocus();
    // The typed 9 goes in front of the start text 4 of section 20, hence 94 and not 49 below.
    QTest::keyClicks(Edit(63), QStringLiteral("9"));
    QTest::keyClick(Edit(63), Qt::Key_Escape);
    QVERIFY(!form2_->isVisible());
    QCOMPARE(form2_->SectionText(20, SectionField::PointCount), "94");
  }

  // The field's context menu keeps the edit commands and copies the text to
  // the same field of every other section, leaving the other fields alone.
  void applyToAllSections() {
    form2_->SectionEdit(27, SectionField::SetTemperature)->setText(QStringLiteral(" 0,45 "));
    // The caller owns the returned menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(form2_->FieldContextMenu(27, SectionField::SetTemperature));
    QStringList texts;
    QAction* apply = nullptr;
    for (QAction* action : menu->actions()) {
      // Qt puts the shortcut after a tab in the action text; only the part before it is kept, so
      // the comparison does not depend on the shortcut.
      if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
      if (action->objectName() == "ApplyToAllSections") apply = action;
    }
    QVERIFY(texts.size() > 1);  // the edit commands are still there
    QVERIFY(texts.contains(QStringLiteral("Select All")) || texts.contains(QStringLiteral("&Select All")));
    QCOMPARE(texts.last(), QStringLiteral("Применить ко всем секциям"));
    QVERIFY(apply != nullptr);
    apply->trigger();
    // Includes the source section 27. The blanks around 0,45 must be copied too, and each L must
    // still have its start text.
    for (int section = 1; section <= 42; ++section) {
      QCOMPARE(form2_->SectionText(section, SectionField::SetTemperature), " 0,45 ");
      QCOMPARE(form2_->SectionText(section, SectionField::SegmentLength), "10");
    }
    QCOMPARE(form2_->SectionText(2, SectionField::PointCount), "8");
    // Opened by the right mouse button on any field.
    QCOMPARE(Edit(8)->contextMenuPolicy(), Qt::CustomContextMenu);
  }

  void resizingKeepsControlsInPlace() {
    // Edit118 is the T zad field of section 42, the lowest field of the rightmost column, where a
    // stretching layout would show most.
    const QRect field = Edit(118)->geometry();
    const QRect box = form2_->findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->geometry();
    form2_->resize(1400, 900);
    QCOMPARE(Edit(118)->geometry(), field);
    QCOMPARE(form2_->findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->geometry(), box);
  }
};

FURNACE_UI_TEST_MAIN(Form2Test)
#include "form2_test.moc"

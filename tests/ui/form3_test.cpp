// The global constants window: its controls, start texts, tab order and the
// exit button.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "engine/constants/field_text_table.h"
#include "ui/forms/Unit3.h"
#include "ui_test_support.h"

using furnace::GlobalField;

// Checks one fresh TForm3 per test function and per data row, looking controls up by object name.
// The data-driven test compares the layout, and the others edit the three fields through the
// widgets and read them back through GlobalText, the way the computation gets them. Focus and key
// tests call ShowAndActivate first, because the window starts hidden.
class Form3Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QWidget> owner_;
  // Replaced by each init and not deleted here; after cleanup it must not be used.
  TForm3* form3_ = nullptr;

  template <typename T>
  T* Control(const char* name) const {
    // Matches both type and name, so a control of another type under the same name also gives
    // nullptr. Most callers use the result without a check.
    return form3_->findChild<T*>(QString::fromLatin1(name));
  }
  void ShowAndActivate() {
    form3_->show();
    form3_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form3_));
  }

 private slots:
  // Runs before every data row too, so the resize at the end of controls cannot affect the next
  // row.
  void init() {
    owner_ = std::make_unique<QWidget>();
    form3_ = new TForm3(furnace::FieldTextTable(), owner_.get());
  }
  void cleanup() { owner_.reset(); }

  void window() {
    QCOMPARE(form3_->objectName(), QStringLiteral("Form3"));
    QCOMPARE(form3_->windowTitle(), QStringLiteral("Глобальные константы"));
    QCOMPARE(form3_->size(), QSize(355, 151));
    QVERIFY(!form3_->isVisible());
    auto* box = Control<QGroupBox>("GroupBox2");
    QVERIFY(box != nullptr);
    QCOMPARE(box->parentWidget(), form3_);
    QCOMPARE(box->geometry(), QRect(8, 8, 337, 129));
    QCOMPARE(box->title(), QStringLiteral("Глобальные константы Тунельной печи конвеерного типа"));
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label12") << "Label12" << QRect(16, 37, 6, 13) << "S";
    QTest::newRow("Edit12") << "Edit12" << QRect(36, 34, 45, 21) << "100";
    QTest::newRow("Label22") << "Label22" << QRect(99, 37, 81, 13) << "Шаг по времени";
    QTest::newRow("Label11") << "Label11" << QRect(16, 64, 6, 13) << "K";
    QTest::newRow("Edit11") << "Edit11" << QRect(36, 61, 45, 21) << "4";
    // The row title carries a remark, so the object name is a separate column. The double blank
    // inside the text is part of the expected value.
    QTest::newRow("Label23 (two spaces)") << "Label23" << QRect(99, 64, 85, 13) << "Количество  мод";
    QTest::newRow("Label1") << "Label1" << QRect(15, 91, 7, 13) << "A";
    QTest::newRow("Edit1") << "Edit1" << QRect(36, 88, 45, 21) << "0,2";
    QTest::newRow("Label13") << "Label13" << QRect(99, 85, 96, 26) << "Коэффециент теплопроводности";
    QTest::newRow("Button1") << "Button1" << QRect(240, 59, 75, 25) << "Выход";
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QWidget* control = form3_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget()->objectName(), QStringLiteral("GroupBox2"));
    QCOMPARE(control->font().pixelSize(), 11);
    // The label branch compares only the position exactly, because a label's size may follow the
    // loaded font. Fields and buttons must match the whole rectangle.
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->text(), text);
      QCOMPARE(label->pos(), geometry.topLeft());
      if (name == "Label13") {
        // Fixed size, wrapped onto two lines.
        QCOMPARE(label->size(), geometry.size());
        QVERIFY(label->wordWrap());
      } else {
        // Sized to its text: never smaller than designed, never clipped.
        QVERIFY(label->width() >= geometry.width() && label->height() >= geometry.height());
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
      }
    } else {
      QCOMPARE(control->geometry(), geometry);
    }
    // At most one of these two casts succeeds; for a label both give nullptr, as its text was
    // compared above.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) QCOMPARE(edit->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);

    // Taken before the resize and compared with itself, so labels that grew beyond their designed
    // size are covered as well.
    const QRect before = control->geometry();
    form3_->resize(700, 500);
    QCOMPARE(control->geometry(), before);
  }

  void textsReachTheComputation() {
    QCOMPARE(form3_->GlobalText(GlobalField::TimeStep), "100");
    QCOMPARE(form3_->GlobalText(GlobalField::ModeCount), "4");
    QCOMPARE(form3_->GlobalText(GlobalField::Conductivity), "0,2");
    // Edit12 feeds the time step, Edit11 the mode count and Edit1 the conductivity. Blanks, an
    // empty field and text that is no plain number must all come through unchanged, so GlobalText
    // neither trims nor validates.
    Control<QLineEdit>("Edit12")->setText(QStringLiteral(" 7 "));
    Control<QLineEdit>("Edit11")->setText(QString());
    Control<QLineEdit>("Edit1")->setText(QStringLiteral("1,5е"));
    QCOMPARE(form3_->GlobalText(GlobalField::TimeStep), " 7 ");
    QCOMPARE(form3_->GlobalText(GlobalField::ModeCount), "");
    QCOMPARE(form3_->GlobalText(GlobalField::Conductivity), "1,5е");
  }

  void tabOrderStartsAtK() {
    ShowAndActivate();
    // The focus starts at K although S stands above it, at top 34 against 61.
    QCOMPARE(QApplication::focusWidget(), Control<QWidget>("Edit11"));
    // Tab goes up to S, down to A, on to the exit button and back to K; the repeated Edit11 checks
    // that the circle closes.
    for (const char* next : {"Edit12", "Edit1", "Button1", "Edit11"}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
  }

  void escapeHidesAndKeepsTexts() {
    ShowAndActivate();
    // Drops any selection and puts the cursor after the start text 4, so the typed 5 gives 45 and
    // does not replace it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!form3_->isVisible());
    QCOMPARE(form3_->GlobalText(GlobalField::ModeCount), "45");
  }

  void exitButtonHidesAndKeepsTexts() {
    ShowAndActivate();
    QLineEdit* k = Control<QLineEdit>("Edit11");
    // With everything selected, typing replaces the start text 4; otherwise the 12 would be added
    // to it.
    k->selectAll();
    QTest::keyClicks(k, QStringLiteral("12"));
    // A mouse click works here because this button lies inside its group box: it ends at 240 + 75
    // = 315 of 337 pixels.
    QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
    QVERIFY(!form3_->isVisible());
    QCOMPARE(form3_->GlobalText(GlobalField::ModeCount), "12");
    form3_->show();
    // The pointer from before the click is still valid, as the button only hides the window and
    // its controls live on.
    QCOMPARE(k->text(), QStringLiteral("12"));
  }
};

// Keep the moc include after this line: the Q_OBJECT class is defined in this .cpp file.
FURNACE_UI_TEST_MAIN(Form3Test)
#include "form3_test.moc"

// The windows' font and whether every designed text fits its control in it:
// run once with the font the machine gives (the Tahoma of fonts-wine) and
// once with only the fallback fonts to choose from.

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>

#include <vector>

#include "engine/constants/field_text_table.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/app/application.h"
#include "ui/forms/form_controls.h"
#include "ui_test_support.h"

namespace {

// Where a label's text is drawn, in its parent's coordinates: from its left
// edge over the text's width and the font's line height.
QRect TextBox(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  return QRect(label->pos(), QSize(metrics.horizontalAdvance(label->text()), metrics.height()));
}

// What a control covers in its parent: a label its text, anything else its
// geometry.
QRect Covered(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control); label && !label->wordWrap())
    return TextBox(label);
  return control->geometry();
}

QString Name(const QWidget* control) { return control->objectName(); }

// Every text of `window` fits where the design puts it: each button's caption
// within its contents, each group box's caption within the box, each wrapped
// label's lines within its size, and every label inside its parent and clear
// of every other control there.
void CheckTextsFit(QWidget* window) {
  const QList<QWidget*> controls = window->findChildren<QWidget*>();
  for (QWidget* control : controls) {
    const QFontMetrics metrics(control->font());
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect contents =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      QVERIFY2(metrics.horizontalAdvance(button->text()) <= contents.width(), qPrintable(Name(button)));
      QVERIFY2(metrics.height() <= contents.height(), qPrintable(Name(button)));
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
      // The caption is drawn 8 pixels in, with 2 pixels of room on each side.
      QVERIFY2(8 + metrics.horizontalAdvance(box->title()) + 4 <= box->width(), qPrintable(Name(box)));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      if (label->wordWrap()) {
        for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
          QVERIFY2(metrics.horizontalAdvance(word) <= label->width(), qPrintable(Name(label)));
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(Name(label)));
      }
      const QRect text = Covered(label);
      QVERIFY2(label->parentWidget()->rect().contains(text), qPrintable(Name(label)));
      for (QObject* other : label->parentWidget()->children()) {
        auto* sibling = qobject_cast<QWidget*>(other);
        if (sibling == nullptr || sibling == label || sibling->isWindow()) continue;
        QVERIFY2(!text.intersects(Covered(sibling)),
                 qPrintable(Name(label) + QStringLiteral(" runs into ") + Name(sibling)));
      }
    }
  }
}

}  // namespace

class FormFontTest : public QObject {
  Q_OBJECT

 private:
  FurnaceWindows windows_;

 private slots:
  void initTestCase() { windows_ = CreateFurnaceWindows(furnace::FieldTextTable()); }
  void cleanupTestCase() { windows_ = {}; }

  // FURNACE_EXPECTED_FONT names the family this run must get.
  void font_family() {
    const furnace::FormFontChoice& choice = furnace::FormFontFamily();
    QCOMPARE(choice.family, qEnvironmentVariable("FURNACE_EXPECTED_FONT"));
    QCOMPARE(QFontInfo(furnace::FormFont(11)).family(), choice.family);
  }

  void main_window_texts_fit() { CheckTextsFit(windows_.Form1->ClientArea()); }
  void section_constants_texts_fit() { CheckTextsFit(windows_.Form2); }
  void global_constants_texts_fit() { CheckTextsFit(windows_.Form3); }
};

FURNACE_UI_TEST_MAIN(FormFontTest)
#include "form_font_test.moc"

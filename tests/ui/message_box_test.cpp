// The program's message boxes: a text is shown as the characters it holds,
// and a huge one is cut.

#include <QLabel>
#include <QMessageBox>

#include "ui/common/message_presenter.h"
#include "ui_test_support.h"

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void textIsShownAsPlainText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("heading") << "'<h1>X</h1>' is not a valid integer value.";
    QTest::newRow("image") << "'<img src=\"/usr/share/pixmaps/debian-logo.png\">' is not a valid "
                              "integer value.";
    QTest::newRow("entity and bold") << "<b>&amp;</b>";
  }
  void textIsShownAsPlainText() {
    QFETCH(QString, text);
    auto box = MessageBoxFor(nullptr, QStringLiteral("furnace"), text, MessagePresenter::Icon::Stop);
    box->show();
    const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label != nullptr);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    QCOMPARE(box->icon(), QMessageBox::Critical);
  }

  void shownText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString words = QStringLiteral("word ").repeated(100);  // 500: the most kept whole
    QTest::newRow("short") << "Floating point overflow." << "Floating point overflow.";
    QTest::newRow("at the limit") << words << words;
    const QString x80 = QString(80, QLatin1Char('x'));
    QTest::newRow("a long word wrapped")
        << x80 + x80 + "x is wrong." << x80 + "\n" + x80 + "\nx is wrong.";
    // Over the limit: the first 300 and the last 100 characters, with the
    // number of those left out between them.
    const QString cut = QStringLiteral("…[%1 characters not shown]…");
    const QString over = words + QStringLiteral("a");
    QTest::newRow("one over the limit") << over << over.left(300) + cut.arg(101) + over.right(100);
    const QString huge = QStringLiteral("'") + QStringLiteral("word ").repeated(2000000) +
                         QStringLiteral("' is not a valid floating point value.");
    QTest::newRow("a 10 MB field text")
        << huge << huge.left(300) + cut.arg(huge.size() - 400) + huge.right(100);
    // A character of two UTF-16 units across the 300th: the cut goes before it.
    const QString pair = QStringLiteral("word ").repeated(59) + QStringLiteral("word😀") +
                         QStringLiteral(" word").repeated(40);
    QTest::newRow("a surrogate pair kept whole")
        << pair << pair.left(299) + cut.arg(pair.size() - 399) + pair.right(100);
  }
  void shownText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(MessageBoxText(text), shown);
    // The box lays out only what it shows (the whole 10 MB took minutes).
    auto box = MessageBoxFor(nullptr, QStringLiteral("furnace"), text, MessagePresenter::Icon::Stop);
    box->show();
    QCOMPARE(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text(), shown);
  }
};

FURNACE_UI_TEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"

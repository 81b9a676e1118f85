// Shows the three windows on the current display, runs one computation over
// the start texts so the results list has lines, and saves a picture of each
// window's client area as form1.png, form2.png and form3.png, and the window
// "Температуры секции" for a few sections as section-N.png (and section 1
// zoomed in on its first steps).
//
//   furnace-screenshots OUTPUT-DIRECTORY

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>
#include <QtGlobal>

#include <cstdio>

#include "engine/constants/field_text_table.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/application.h"
#include "ui/message_presenter.h"
#include "ui/section_chart_window.h"
#include "chart/section_chart.h"

namespace {

// Prints a message box's text instead of waiting for someone to close it.
class PrintedMessages : public MessagePresenter {
 public:
  void ShowMessage(QWidget*, const QString& caption, const QString& text, Icon) override {
    std::fprintf(stderr, "furnace-screenshots: message box \"%s\": %s\n", qPrintable(caption),
                 qPrintable(text));
  }
};

bool Save(QWidget* window, const QDir& directory, const char* file) {
  if (!QTest::qWaitForWindowExposed(window))
    std::fprintf(stderr, "furnace-screenshots: %s was not shown\n", qPrintable(window->objectName()));
  window->raise();
  QApplication::processEvents();
  const QString path = directory.filePath(QString::fromLatin1(file));
  if (!window->grab().save(path)) {
    std::fprintf(stderr, "furnace-screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: furnace-screenshots OUTPUT-DIRECTORY\n");
    return 2;
  }
  const QDir directory(QString::fromLocal8Bit(argv[1]));

  FurnaceWindows windows = CreateFurnaceWindows(furnace::FieldTextTable());
  TForm1* form1 = windows.Form1.get();
  PrintedMessages messages;
  form1->SetMessagePresenter(&messages);
  form1->move(0, 0);
  form1->show();
  form1->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
  form1->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
  form1->findChild<QPushButton*>(QStringLiteral("Button2"))->click();

  bool ok = Save(form1, directory, "form1.png");
  ok = Save(windows.Form2, directory, "form2.png") && ok;
  ok = Save(windows.Form3, directory, "form3.png") && ok;
  for (int section : {1, 2, 27}) {
    form1->ShowSectionChart(section);
    SectionChartWindow* chart = form1->TemperaturesWindow();
    chart->move(40, 40);
    const QByteArray file = QStringLiteral("section-%1.png").arg(section).toLatin1();
    ok = Save(chart, directory, file.constData()) && ok;
  }
  // The first steps of section 1, zoomed in as a rubber band would.
  form1->ShowSectionChart(1);
  form1->TemperaturesWindow()->Chart()->StepAxis()->setRange(0, 40);
  ok = Save(form1->TemperaturesWindow(), directory, "section-1-steps-0-40.png") && ok;
  return ok ? 0 : 1;
}

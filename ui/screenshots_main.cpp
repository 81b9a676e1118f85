// Shows the three windows on the current display, runs one computation over
// the start texts so the results list has lines, and saves a picture of each
// window's client area as form1.png, form2.png and form3.png, of the menus
// as menu-file.png, menu-edit.png, menu-help.png, menu-results.png and
// menu-section-field.png, and of the window "Температуры секции" for a few
// sections as section-N.png (and section 1 zoomed in on its first steps);
// then starts a long run and saves the screen around the main window with
// the progress window over it as progress.png, and stops the run.
//
//   furnace-screenshots OUTPUT-DIRECTORY

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QValueAxis>
#include <QtGlobal>

#include <cstdio>

#include "engine/constants/field_text_table.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/application.h"
#include "ui/decimal_separator_menu.h"
#include "ui/qt_translations.h"
#include "ui/main_menu.h"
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

// Opens `menu` at `place` and saves a picture of it.
bool SaveMenu(QMenu* menu, QPoint place, const QDir& directory, const char* file) {
  menu->popup(place);
  QTest::qWait(200);
  const QString path = directory.filePath(QString::fromLatin1(file));
  const bool saved = menu->grab().save(path);
  menu->hide();
  if (!saved) {
    std::fprintf(stderr, "furnace-screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The screen around `window` and whatever lies over it.
bool SaveScreenAround(QWidget* window, const QDir& directory, const char* file) {
  const QRect frame = window->frameGeometry().adjusted(0, 0, 120, 60);
  const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                    frame.height());
  const QString path = directory.filePath(QString::fromLatin1(file));
  if (!shot.save(path)) {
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
  furnace::InstallQtTranslations(application);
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

  QMenuBar* bar = form1->MenuBar();
  const auto below = [bar](QMenu* menu) {
    return bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft());
  };
  ok = SaveMenu(form1->FileMenu(), below(form1->FileMenu()), directory, "menu-file.png") && ok;
  ok = SaveMenu(form1->EditMenu(), below(form1->EditMenu()), directory, "menu-edit.png") && ok;
  ok = SaveMenu(form1->ViewMenu(), below(form1->ViewMenu()), directory, "menu-view.png") && ok;
  QMenu* separators = windows.Menu->DecimalSeparators().Menu();
  ok = SaveMenu(separators, below(form1->ViewMenu()) + QPoint(0, 40), directory,
                "menu-decimal-separator.png") && ok;
  ok = SaveMenu(form1->HelpMenu(), below(form1->HelpMenu()), directory, "menu-help.png") && ok;
  QMenu* results = windows.Menu->ResultsContextMenu();
  ok = SaveMenu(results, form1->mapToGlobal(QPoint(60, 120)), directory, "menu-results.png") && ok;
  QMenu* field = windows.Form2->FieldContextMenu(20, furnace::SectionField::PointCount);
  ok = SaveMenu(field, windows.Form2->mapToGlobal(QPoint(400, 440)), directory,
                "menu-section-field.png") && ok;
  delete results;
  delete field;

  for (int section : {1, 2, 27}) {
    form1->ShowSectionChart(section);
    SectionChartWindow* chart = form1->TemperaturesWindow();
    chart->WaitForRecording();
    chart->move(40, 40);
    const QByteArray file = QStringLiteral("section-%1.png").arg(section).toLatin1();
    ok = Save(chart, directory, file.constData()) && ok;
  }
  // The first steps of section 1, zoomed in as a rubber band would.
  form1->ShowSectionChart(1);
  form1->TemperaturesWindow()->WaitForRecording();
  form1->TemperaturesWindow()->Chart()->StepAxis()->setRange(0, 40);
  ok = Save(form1->TemperaturesWindow(), directory, "section-1-steps-0-40.png") && ok;
  form1->TemperaturesWindow()->hide();

  // A long run (A = 0, K = 9, D = 4: millions of lines), pictured after two
  // seconds and stopped with "Прервать".
  windows.Form2->hide();
  windows.Form3->hide();
  windows.Form3->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("0"));
  windows.Form3->findChild<QLineEdit*>(QStringLiteral("Edit11"))->setText(QStringLiteral("9"));
  for (int n = 1; n <= 42; ++n)
    windows.Form2->SectionEdit(n, furnace::SectionField::PointCount)->setText(QStringLiteral("4"));
  QTimer::singleShot(2000, form1, [&] {
    auto* progress = form1->findChild<QProgressDialog*>(QStringLiteral("RunProgress"));
    QApplication::processEvents();
    ok = SaveScreenAround(form1, directory, "progress.png") && ok;
    if (progress != nullptr) progress->findChild<QPushButton*>(QStringLiteral("StopButton"))->click();
  });
  form1->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
  return ok ? 0 : 1;
}

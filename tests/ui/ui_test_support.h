#pragma once
// Shared pieces of the window tests: a message presenter that records the
// boxes instead of showing them, the reference data, and a test main that
// fixes the regional settings before the application starts.

#include <QApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/common/message_presenter.h"
#include "ui/list/results_list_model.h"

struct RecordedMessage {
  QString caption;
  QString text;
  MessagePresenter::Icon icon;
};

class RecordingPresenter : public MessagePresenter {
 public:
  void ShowMessage(QWidget*, const QString& caption, const QString& text, Icon icon) override {
    messages.push_back({caption, text, icon});
  }
  std::vector<RecordedMessage> messages;
};

// The lines of a file of tests/data, without their line ends.
inline QStringList DataLines(const char* file) {
  QFile f(QStringLiteral(FURNACE_TEST_DATA_DIR "/") + QString::fromLatin1(file));
  if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read test data %s", file);
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

inline QStringList ModelLines(const ResultsListModel& model) {
  QStringList lines;
  for (int row = 0; row < model.rowCount(); ++row)
    lines << model.data(model.index(row), Qt::DisplayRole).toString();
  return lines;
}

// Russian numeric settings (a comma as decimal separator), whatever the
// environment of the test run; pixel geometry independent of the DPI.
#define FURNACE_UI_TEST_MAIN(TestClass)              \
  int main(int argc, char** argv) {                  \
    unsetenv("LC_ALL");                              \
    setenv("LC_NUMERIC", "ru_RU.UTF-8", 1);          \
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);     \
    QApplication app(argc, argv);                    \
    TestClass test;                                  \
    return QTest::qExec(&test, argc, argv);          \
  }

// The results list's storage: lines kept in order and compactly, appended
// from another thread while the window publishes them, and a list that runs
// out of memory still lays out and draws every row it shows.

#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "ui/list/results_list_model.h"

namespace {

// A report line of varying length, Cyrillic and digits, for index i.
std::string LineOf(std::size_t i) {
  std::string line = i % 2 ? "Секция 1. Источник=" : "Секция 42.источник=";
  line += std::to_string(i * 7919);
  line.append(i % 13, '5');
  line += ".включился=-" + std::to_string(i);
  return line;
}

// The child's part of outOfMemoryKeepsTheViewWhole: fills a shown list under
// an address-space limit until a line is refused, then publishes, lays out
// and draws every row. Exits 0 when all of that went through.
int FillUntilOutOfMemory() {
  ResultsListModel model;
  QListView view;
  view.setUniformItemSizes(true);
  view.setModel(&model);
  view.resize(300, 350);
  view.show();
  QApplication::processEvents();

  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{256} << 20);
  const rlimit bound{limit, limit};
  if (setrlimit(RLIMIT_AS, &bound) != 0) return 3;

  std::size_t stored = 0;
  while (model.AppendLine(LineOf(stored))) ++stored;
  model.PublishAppended([&view] { view.doItemsLayout(); });
  view.scrollToBottom();
  view.viewport()->repaint();
  QApplication::processEvents();
  std::printf("%zu %d\n", stored, model.rowCount());
  return model.rowCount() == static_cast<int>(stored) && stored > 100000 ? 0 : 4;
}

}  // namespace

class ResultsListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void linesKeptInOrderAndCompactly() {
    LineStore store;
    std::size_t utf8_bytes = 0;
    constexpr std::size_t kLines = 300000;
    for (std::size_t i = 0; i < kLines; ++i) {
      const std::string line = LineOf(i);
      utf8_bytes += line.size();
      QVERIFY(store.Append(line));
    }
    QVERIFY(store.Append(std::string(3 * LineStore::kBlockBytes, 'x')));  // a block of its own
    QVERIFY(store.Append(""));
    utf8_bytes += 3 * LineStore::kBlockBytes;
    QCOMPARE(store.size(), kLines + 2);
    for (std::size_t i = 0; i < kLines; ++i)
      if (store[i] != LineOf(i)) QFAIL(qPrintable(QStringLiteral("line %1 differs").arg(i)));
    QCOMPARE(store[kLines].size(), 3 * LineStore::kBlockBytes);
    QCOMPARE(store[kLines + 1], std::string_view());
    QVERIFY2(store.AllocatedBytes() <= utf8_bytes * 3 / 2,
             qPrintable(QStringLiteral("%1 bytes for %2").arg(store.AllocatedBytes()).arg(utf8_bytes)));
  }

  // A run's thread appends while the window publishes now and then: the
  // rows shown are always the first lines, in order, and in the end all.
  void appendedFromAnotherThreadPublishedInOrder() {
    ResultsListModel model;
    constexpr std::size_t kLines = 200000;
    std::thread run([&model] {
      for (std::size_t i = 0; i < kLines; ++i) model.AppendLine(LineOf(i));
    });
    int checked = 0;
    while (model.StoredCount() < kLines) {
      model.PublishAppended();
      const int rows = model.rowCount();
      for (; checked < rows; checked += 997)
        QCOMPARE(model.data(model.index(checked), Qt::DisplayRole).toString().toStdString(),
                 LineOf(static_cast<std::size_t>(checked)));
    }
    run.join();
    model.PublishAppended();
    QCOMPARE(model.rowCount(), static_cast<int>(kLines));
    QCOMPARE(model.data(model.index(kLines - 1), Qt::DisplayRole).toString().toStdString(),
             LineOf(kLines - 1));
  }

  // Once memory runs out a line is refused, and the view can still lay out
  // and draw every row it is given (it used to crash there).
  void outOfMemoryKeepsTheViewWhole() {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill-until-out-of-memory")});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("status %1, code %2: %3 %4")
                            .arg(child.exitStatus())
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(child.readAllStandardOutput()),
                                 QString::fromLocal8Bit(child.readAllStandardError()))));
  }
};

int main(int argc, char** argv) {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--fill-until-out-of-memory") == 0)
    return FillUntilOutOfMemory();
  ResultsListModelTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "results_list_model_test.moc"

// Benchmark of the window "Результаты" on a results list of 5.9 million
// lines (a synthetic store of that size: two runs, every section, 15-digit
// numbers as a run writes them). Prints the time to open the table (its
// model alone, and the whole window with its first paint), to sort by a
// column, to filter one section, and the extra bytes a line costs. Beside
// it, on a tenth of the lines, the plain way: a sort-and-filter proxy that
// reads the numbers from the text at every comparison, with no index.
//
//   furnace-results-bench [LINES]     (scripts/bench --results-table)

#include <sys/resource.h>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/constants/field_text_table.h"
#include "engine/model/report_line.h"
#include "results/report_line_fields.h"
#include "ui/Unit1.h"
#include "ui/application.h"
#include "ui/results_list_model.h"
#include "ui/results_table_model.h"
#include "ui/results_table_window.h"

namespace {

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long ResidentKilobytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

// `lines` report lines in two runs, sections ascending in each.
void FillList(ResultsListModel& list, std::size_t lines) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> source(0, 10), time(-40, -1);
  for (int run = 0; run < 2; ++run) {
    list.MarkRunStart();
    const std::size_t in_run = lines / 2 + (run == 1 ? lines % 2 : 0);
    for (std::size_t i = 0; i < in_run; ++i) {
      const int section = 1 + static_cast<int>(i * 42 / in_run);
      list.AppendLine(furnace::FormatReportLine(section, source(random), time(random), ','));
    }
  }
  list.PublishAppended();
}

void Report(const char* what, double seconds, double goal) {
  std::printf("  %-44s %7.3f s   (goal at most %.1f s)\n", what, seconds, goal);
}

// The plain way: every comparison and every filter test reads the numbers
// from the line's text.
class ParsingProxy : public QSortFilterProxyModel {
 public:
  int section = 0;  // 0: every section
  bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
    return Source(a) < Source(b);
  }
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (section == 0) return true;
    const QString line = sourceModel()->index(row, 0, parent).data().toString();
    return furnace::SectionOfLine(line.toStdString()) == section;
  }
  void SetSection(int n) {
    section = n;
    invalidateFilter();
  }

 private:
  static double Source(const QModelIndex& i) {
    const auto fields = furnace::ParseReportLine(i.data().toString().toStdString());
    return fields ? fields->source : 0;
  }
};

void BenchTable(TForm1& form1, std::size_t lines, bool with_window) {
  ResultsListModel& list = form1.Results();
  std::printf("results table on %zu lines (%s)\n", lines, with_window ? "the window" : "the model");
  const long before = ResidentKilobytes();
  std::unique_ptr<ResultsTableModel> model;
  const double open = Seconds([&] { model = std::make_unique<ResultsTableModel>(list, [] { return ','; }); });
  Report("open: index every line", open, 1.0);
  std::printf("  extra bytes per line: %.1f (numbers and row order; goal at most 32)\n",
              double(model->AllocatedBytes()) / double(lines));
  Report("sort by source, ascending", Seconds([&] { model->sort(3, Qt::AscendingOrder); }), 3.0);
  Report("sort by switch-on time, descending", Seconds([&] { model->sort(4, Qt::DescendingOrder); }), 3.0);
  Report("sort by section, descending", Seconds([&] { model->sort(1, Qt::DescendingOrder); }), 3.0);
  furnace::ResultsFilter one;
  one.sections.reset().set(17);
  Report("filter section 17 (sorted by section)", Seconds([&] { model->SetFilter(one); }), 0.5);
  std::printf("  section 17: %d rows\n", model->rowCount());
  Report("filter back to every line", Seconds([&] { model->SetFilter(furnace::ResultsFilter{}); }), 0.5);
  std::printf("  resident size grew by %.1f MB (%.1f bytes a line)\n", (ResidentKilobytes() - before) / 1024.0,
              (ResidentKilobytes() - before) * 1024.0 / double(lines));
  model.reset();

  if (!with_window) return;
  const long window_before = ResidentKilobytes();
  std::unique_ptr<ResultsTableWindow> window;
  const double shown = Seconds([&] {
    window = std::make_unique<ResultsTableWindow>(form1);
    window->show();
    window->repaint();
    QApplication::processEvents();
  });
  Report("open the window, shown and painted", shown, 1.0);
  Report("sort by source in the window (header)", Seconds([&] {
           window->Table()->sortByColumn(3, Qt::AscendingOrder);
           window->repaint();
         }),
         3.0);
  std::printf("  the window's resident size: %.1f MB (%.1f bytes a line)\n",
              (ResidentKilobytes() - window_before) / 1024.0,
              (ResidentKilobytes() - window_before) * 1024.0 / double(lines));
}

void BenchPlainProxy(std::size_t lines) {
  // A list of its own with a tenth of the lines.
  ResultsListModel list;
  FillList(list, lines);
  std::printf("side by side on %zu lines: the index against a proxy that parses the text\n", lines);
  std::unique_ptr<ResultsTableModel> model;
  const double open = Seconds([&] { model = std::make_unique<ResultsTableModel>(list, [] { return ','; }); });
  const double sort = Seconds([&] { model->sort(3, Qt::AscendingOrder); });
  furnace::ResultsFilter one;
  one.sections.reset().set(17);
  const double filter = Seconds([&] { model->SetFilter(one); });

  ParsingProxy proxy;
  const double proxy_open = Seconds([&] { proxy.setSourceModel(&list); });
  const double proxy_sort = Seconds([&] { proxy.sort(0, Qt::AscendingOrder); });
  const double proxy_filter = Seconds([&] { proxy.SetSection(17); });
  std::printf("  %-10s %10s %10s %10s\n", "", "open", "sort", "filter");
  std::printf("  %-10s %9.3fs %9.3fs %9.3fs\n", "index", open, sort, filter);
  std::printf("  %-10s %9.3fs %9.3fs %9.3fs\n", "proxy", proxy_open, proxy_sort, proxy_filter);
  std::printf("  same rows after the filter: %s\n", proxy.rowCount() == model->rowCount() ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::size_t lines = 5'900'000;
  if (argc > 1) lines = std::strtoull(argv[1], nullptr, 10);

  FurnaceWindows windows = CreateFurnaceWindows(furnace::FieldTextTable());
  std::printf("filling a list of %zu lines ...\n", lines);
  const double fill = Seconds([&] { FillList(windows.Form1->Results(), lines); });
  std::printf("  filled in %.1f s, the list's store holds %.1f bytes a line\n\n", fill,
              double(windows.Form1->Results().Lines().AllocatedBytes()) / double(lines));
  BenchTable(*windows.Form1, lines, false);
  std::printf("\n");
  BenchTable(*windows.Form1, lines, true);
  std::printf("\n");
  BenchPlainProxy(lines / 10);
  return 0;
}

#pragma once
// The menu commands "Вид → Таблица результатов" (Ctrl+T) and "Вид →
// Сравнить расчёты…" and the windows they open, each made once and kept.

#include <QObject>

class QAction;
class ResultsTableWindow;
class RunComparisonWindow;
class TForm1;

class ResultsWindows : public QObject {
  Q_OBJECT

 public:
  // Adds the two commands to `form1`'s "Вид" menu; owned by `form1`.
  explicit ResultsWindows(TForm1& form1);

  // Opens (or brings to the front) the window; made at the first call.
  ResultsTableWindow* ShowTable();
  // Opens the comparison window and compares the last run with the one
  // before it, when there are two.
  RunComparisonWindow* ShowComparison();

  QAction* TableAction() const { return table_action_; }
  QAction* CompareAction() const { return compare_action_; }

 private:
  TForm1& form1_;
  QAction* table_action_ = nullptr;
  QAction* compare_action_ = nullptr;
  ResultsTableWindow* table_ = nullptr;
  RunComparisonWindow* comparison_ = nullptr;
};

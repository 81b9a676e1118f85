/*
 * Adds two commands to the main form's menu and opens a window for each, built at the first
 * request and reused after that. A command's triggered signal runs the matching Show method, which
 * code may also call directly to get the window.
 */
#include "ui/results_windows.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "ui/Unit1.h"
#include "ui/form_controls.h"
#include "ui/results_table_window.h"
#include "ui/run_comparison_window.h"

ResultsWindows::ResultsWindows(TForm1& form1) : QObject(&form1), form1_(form1) {
  setObjectName(QStringLiteral("ResultsWindows"));
  QMenu* view = form1.ViewMenu();
  table_action_ = view->addAction(QStringLiteral("Таблица &результатов"));
  table_action_->setObjectName(QStringLiteral("ResultsTableAction"));
  table_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  table_action_->setShortcutContext(Qt::WindowShortcut);
  compare_action_ = view->addAction(QStringLiteral("&Сравнить расчёты…"));
  compare_action_->setObjectName(QStringLiteral("CompareRunsAction"));
  connect(table_action_, &QAction::triggered, this, &ResultsWindows::ShowTable);
  connect(compare_action_, &QAction::triggered, this, &ResultsWindows::ShowComparison);
}

ResultsTableWindow* ResultsWindows::ShowTable() {
  // The raw pointer is kept for later calls, so closing the window must hide it, not delete it.
  if (table_ == nullptr) table_ = new ResultsTableWindow(form1_);
  furnace::ShowAndBringToFront(table_);
  return table_;
}

RunComparisonWindow* ResultsWindows::ShowComparison() {
  if (comparison_ == nullptr) comparison_ = new RunComparisonWindow(form1_);
  // Done at every call, before showing, so that a reused window does not come up with an earlier
  // comparison.
  comparison_->CompareWithPreviousRun();
  furnace::ShowAndBringToFront(comparison_);
  return comparison_;
}

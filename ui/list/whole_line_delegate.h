#pragma once
// Draws the results lines whole: every row is as wide as the widest line of
// the list, so a view with uniform row sizes (which asks one row for the
// size of all) scrolls across the widest line and never cuts one.

#include <QStyledItemDelegate>

class ResultsListModel;

class WholeLineDelegate : public QStyledItemDelegate {
 public:
  WholeLineDelegate(const ResultsListModel& model, QObject* parent);

  // The size the style gives the row, widened to the widest line of the
  // model plus the style's text margins.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  // Never elides: a line that does not fit is clipped by the view, and the
  // horizontal scroll bar reaches its end.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  const ResultsListModel& model_;
};

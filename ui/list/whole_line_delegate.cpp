/*
 * Widens the style's size hint to the model's widest line, and turns off eliding for both
 * measuring and painting, since both go through initStyleOption.
 */
#include "ui/list/whole_line_delegate.h"

#include <QFontMetrics>

#include <algorithm>

#include "ui/list/results_list_model.h"

WholeLineDelegate::WholeLineDelegate(const ResultsListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize WholeLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  QStyleOptionViewItem item = option;
  // Fills in the row's own font and text, which the margin calculation needs.
  initStyleOption(&item, index);
  // What the style adds around this row's text.
  const int margins = std::max(0, size.width() - QFontMetrics(item.font).horizontalAdvance(item.text));
  // A hint of 120 for a text of 110 leaves margins of 10; with a widest line of 500 the row
  // becomes 510 wide.
  size.setWidth(std::max(size.width(), model_.WidestLineWidth() + margins));
  return size;
}

void WholeLineDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->textElideMode = Qt::ElideNone;
}

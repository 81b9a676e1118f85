#include "ui/results_list_model.h"

#include <limits>
#include <new>

ResultsListModel::ResultsListModel(QObject* parent) : QAbstractListModel(parent) {}

int ResultsListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : published_;
}

QVariant ResultsListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= published_) return {};
  return QString::fromStdString(lines_[static_cast<std::size_t>(index.row())]);
}

bool ResultsListModel::AppendLine(std::string line) {
  if (lines_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  try {
    lines_.push_back(std::move(line));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ResultsListModel::PublishAppended() {
  const int stored = static_cast<int>(lines_.size());
  if (stored == published_) return;
  beginInsertRows(QModelIndex(), published_, stored - 1);
  published_ = stored;
  endInsertRows();
}

/*
 * Keeps the lines that a run appends from its own thread and gives them to Qt views in batches.
 * AppendLine puts a line in the store and raises the stored count; PublishAppended later moves the
 * row count up to it and tells the views. The two exclude each other through growth_mutex_, while
 * store_mutex_ guards the store alone, so a view can still fetch rows through data() while lay_out
 * runs.
 */
#include "ui/results_list_model.h"

#include <QString>
#include <QThread>

#include <algorithm>

#include "ui/line_width_meter.h"

namespace {

// Room for drawing after memory has run out: the stacks of the painting
// threads (8 MB each, one per core) and some more.
std::size_t DrawingHeadroomBytes() {
  // With 8 threads this gives (32 + 72) << 20, which is 104 MiB.
  const std::size_t threads = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
  return (std::size_t{32} + 9 * threads) << 20;
}

}  // namespace

ResultsListModel::ResultsListModel(QObject* parent)
    : QAbstractListModel(parent), headroom_bytes_(DrawingHeadroomBytes()) {
  lines_.SetMaxLines(kMaxRows);
}

ResultsListModel::~ResultsListModel() = default;

int ResultsListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : published_;
}

QVariant ResultsListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= published_) return {};
  std::lock_guard lock(store_mutex_);
  const std::string_view line = lines_[static_cast<std::size_t>(index.row())];
  return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

bool ResultsListModel::AppendLine(std::string line) {
  const int width = meter_ != nullptr ? meter_->Width(line) : 0;
  std::lock_guard growth(growth_mutex_);
  // The + 1 is the line about to be stored: with 100 stored and 90 published, 11 rows need 176
  // bytes on top of the headroom.
  const std::size_t unpublished = stored_.load() - static_cast<std::size_t>(published_) + 1;
  if (!view_reserve_.HoldAtLeast(unpublished * kViewBytesPerRow + headroom_bytes_)) return false;
  {
    std::lock_guard lock(store_mutex_);
    if (!lines_.Append(line)) return false;
  }
  stored_.store(stored_.load() + 1);
  if (width > widest_stored_.load()) widest_stored_.store(width);
  return true;
}

void ResultsListModel::PublishAppended(const std::function<void()>& lay_out) {
  std::lock_guard growth(growth_mutex_);
  // Handed over even without new rows: after a run that failed for lack of
  // memory, the window needs the room to show its error.
  view_reserve_.ReleaseAll();
  const int stored = static_cast<int>(stored_.load());
  if (stored == published_) return;
  beginInsertRows(QModelIndex(), published_, stored - 1);
  published_ = stored;
  widest_published_ = std::max(widest_published_, widest_stored_.load());
  endInsertRows();
  // growth_mutex_ is still held and is not recursive, so lay_out must not append or publish.
  if (lay_out) lay_out();
}

void ResultsListModel::SetLineWidthMeter(std::shared_ptr<const LineWidthMeter> meter) {
  std::lock_guard growth(growth_mutex_);
  meter_ = std::move(meter);
}

void ResultsListModel::MarkRunStart() {
  {
    std::lock_guard lock(store_mutex_);
    lines_.MarkRunStart();
  }
  emit RunStarted();
}

void ResultsListModel::ReadPublished(
    const std::function<void(const LineStore&, std::size_t, const std::vector<std::size_t>&)>& read)
    const {
  // `read` must not call data(), which locks the same mutex.
  std::lock_guard lock(store_mutex_);
  read(lines_, static_cast<std::size_t>(published_), lines_.RunStarts());
}

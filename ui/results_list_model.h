#pragma once
// The lines of the results list behind a list model, so a list view shows
// millions of them. Append-only: nothing removes, changes or reorders a line.
//
// A run appends from its own thread; the lines reach the views only when the
// user-interface thread publishes them, so a view never sees a row it cannot
// read. For every stored row not yet published the model holds back address
// space for the view's own per-row memory, and hands it over at publishing:
// when memory runs out during a run, the line is refused ("Unable to insert
// a line") while the view can still lay out every row it is given. Beyond
// that the reserve holds room for the threads and buffers the window system
// needs to draw the list and the error box once memory has run out.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include "engine/model/result_sink.h"
#include "ui/address_space_reserve.h"
#include "ui/line_store.h"

class LineWidthMeter;

class ResultsListModel : public QAbstractListModel, public furnace::ResultSink {
  Q_OBJECT

 public:
  // Address space held per unpublished row for the view (a list view keeps
  // a few bytes per row, and its arrays grow by doubling).
  static constexpr std::size_t kViewBytesPerRow = 16;
  // The most rows the list takes: a view counts rows, and their pixel
  // positions, in an int.
  static constexpr std::size_t kMaxRows = std::size_t{1} << 27;

  explicit ResultsListModel(QObject* parent = nullptr);
  ~ResultsListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Stores the line at the end; safe from any thread. It reaches the views
  // with the next PublishAppended(). Returns false, storing nothing, only
  // when the line cannot be kept: memory (or the view's reserve) runs out,
  // or the list holds kMaxRows lines.
  bool AppendLine(std::string line) override;

  // On the user-interface thread: tells the views about the lines stored
  // since the last call, and hands the reserve over (the next append takes
  // it again). `lay_out`, when given, runs right after the rows are
  // inserted, while no line can be appended: the place to make a view lay
  // the rows out at once, with the address space just handed over.
  void PublishAppended(const std::function<void()>& lay_out = {});

  // Lines stored so far, published or not; safe from any thread.
  std::size_t StoredCount() const { return stored_.load(std::memory_order_relaxed); }

  // Measures each appended line; the widest so far is WidestLineWidth().
  void SetLineWidthMeter(std::shared_ptr<const LineWidthMeter> meter);
  // The drawn width in pixels of the widest published line (0 without a meter).
  int WidestLineWidth() const { return widest_published_; }

  // Every stored line, in order. Only while no run appends (the user
  // interface reads it between runs).
  const LineStore& Lines() const { return lines_; }

  // On the user-interface thread, before a run appends its first line:
  // marks where the run begins, and tells RunStarted().
  void MarkRunStart();
  // Calls `read` with the store, its published line count and the runs'
  // first lines, while no line can be appended (safe during a run).
  void ReadPublished(const std::function<void(const LineStore& lines, std::size_t published,
                                              const std::vector<std::size_t>& run_starts)>& read) const;

 signals:
  void RunStarted();

 private:
  // Held for a whole append, and while rows are published and laid out.
  std::mutex growth_mutex_;
  // Held while the store changes or is read.
  mutable std::mutex store_mutex_;
  LineStore lines_;
  AddressSpaceReserve view_reserve_;
  std::atomic<std::size_t> stored_{0};
  int published_ = 0;
  std::shared_ptr<const LineWidthMeter> meter_;
  std::atomic<int> widest_stored_{0};
  const std::size_t headroom_bytes_;
  int widest_published_ = 0;
};

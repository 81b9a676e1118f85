#pragma once
// The lines of the results list: a plain vector of UTF-8 lines behind a list
// model, so a list view shows millions of them quickly. Append-only: nothing
// removes, changes or reorders a line.

#include <string>
#include <vector>

#include <QAbstractListModel>

#include "engine/run/result_sink.h"

class ResultsListModel : public QAbstractListModel, public furnace::ResultSink {
  Q_OBJECT

 public:
  explicit ResultsListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Stores the line at the end. It reaches the views with the next
  // PublishAppended(), so a run of many lines costs one notification instead
  // of one per line. Returns false only when the line cannot be stored: out
  // of memory, or the list already holds the most rows a view can count.
  bool AppendLine(std::string line) override;
  // Tells the views about the lines appended since the last call.
  void PublishAppended();

  // Every stored line, in order, published or not.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  int published_ = 0;
};

#pragma once
// The arrays and scalars of one section's computation. Indices start at 1.

#include <cstdint>
#include <vector>

#include "engine/model/zero_pages.h"

namespace furnace {

// Capacity of every point-indexed and event-indexed array.
inline constexpr int kMaxPoints = 8000;
// Steps per section; History entries 0..kStepCount of a row are held.
inline constexpr int kStepCount = 1000;

struct SectionState {
  SectionState();

  // Point arrays, 1..kMaxPoints (entry 0 unused). Their memory is taken
  // page by page as entries are written (ZeroPagesArray).
  ZeroPagesArray<double> BaseField;
  ZeroPagesArray<double> SwitchField;
  ZeroPagesArray<double> PointPos;
  ZeroPagesArray<double> SourcePos;
  ZeroPagesArray<double> TargetProfile;
  // Event arrays, 1..kMaxPoints.
  ZeroPagesArray<double> SwitchTime;
  ZeroPagesArray<std::int32_t> SwitchPoint;

  std::int32_t SwitchCount = 0;
  double StepTime = 0.0;
  double SeriesTerm = 0.0;
  double RampStartFraction = 0.0;
  double RampEndFraction = 0.0;
  double RampStart = 0.0;
  double RampEnd = 0.0;
  double ReportSource = 0.0;
  double ReportTime = 0.0;
  // The mode counter of every mode loop; never reset, it survives from
  // section to section and from run to run.
  std::int32_t ModeIndex = 0;
  // The current step t, 1..kStepCount.
  std::int32_t CurrentStep = 0;

  // History: the value of point j (1..D) at the end of step s
  // (0..kStepCount). Only the rows of the current section are held; the
  // step-0 entry is never written and reads 0.
  double& History(int j, int s) { return history_[Offset(j, s)]; }
  double History(int j, int s) const { return history_[Offset(j, s)]; }
  const double* HistoryRow(int j) const { return &history_[Offset(j, 0)]; }

  // Makes rows 1..rows the held rows, all zero. The storage grows when a
  // larger section comes and is never given back, so steps never allocate.
  void ClearHistory(int rows);

  // Entries beyond ArraysInUse() of the seven arrays above read 0: the
  // set-up of a section writes points 1..D, and the recording of event e
  // notes e (NoteEvent), so a set-up needs to clear only entries
  // 1..ArraysInUse() of the section before. Code that writes an entry
  // beyond it by other means must note it too.
  std::int32_t ArraysInUse() const { return arrays_in_use_; }
  void NoteArraysInUse(std::int32_t entries) {
    if (entries > arrays_in_use_) arrays_in_use_ = entries;
  }
  void SetArraysInUse(std::int32_t entries) { arrays_in_use_ = entries; }

 private:
  std::size_t Offset(int j, int s) const {
    return static_cast<std::size_t>(j - 1) * (kStepCount + 1) + static_cast<std::size_t>(s);
  }
  std::vector<double> history_;
  std::int32_t arrays_in_use_ = 0;
};

}  // namespace furnace

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// File > Open transfer: one transfer's analysis in a window of its own, made
// on the worker while the window shows its progress, with Cancel; then the
// carrier plot, the figures per side, the alignment and the settings it
// suggests, which Apply hands to the main window's scroll bars.
#include <QWidget>
#include <functional>
#include <optional>

#include "app/offline_jobs.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quadrion {

class CarrierPlot;

// Threshold, pre-gain and each side's separation (a side without one keeps its bar).
struct SuggestedPositions {
  int32_t threshold = 0;
  int32_t preGain = 0;
  std::optional<int32_t> sepLeft, sepRight;
};

class AnalysisWindow : public QWidget {
  Q_OBJECT
 public:
  // `play`, when given, is the Play button's: the transfer through the
  // window's chain in place of the live input.
  AnalysisWindow(OfflineJobs& jobs, const std::string& path,
                 std::function<void(const SuggestedPositions&)> apply, QWidget* parent = nullptr,
                 std::function<void()> play = {});
  // Cancels the analysis when it is still running.
  ~AnalysisWindow() override;

  bool finished() const { return finished_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* playButton() const { return play_; }
  QPushButton* cancelButton() const { return cancel_; }
  QProgressBar* progressBar() const { return progress_; }
  CarrierPlot* plot() const { return plot_; }
  // The figures, the suggestions and any message (the tool's own words).
  QLabel* details() const { return details_; }
  QLabel* message() const { return message_; }

 private:
  void Show(const AnalysisOutcome& outcome);

  OfflineJobs& jobs_;
  OfflineJobs::Id job_ = 0;
  bool finished_ = false;
  std::function<void(const SuggestedPositions&)> applyTo_;
  SuggestedPositions suggested_;
  QLabel* step_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  CarrierPlot* plot_;
  QLabel* details_;
  QLabel* message_;
  QPushButton* apply_;
  QPushButton* play_ = nullptr;
};

}  // namespace quadrion

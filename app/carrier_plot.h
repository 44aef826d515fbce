// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The carrier level of both sides of a transfer against time, with the
// drop-outs shaded: left in blue, right in red, as in the Carrier window.
#include <QWidget>

#include "app/offline_jobs.h"

namespace quadrion {

class CarrierPlot : public QWidget {
  Q_OBJECT
 public:
  explicit CarrierPlot(QWidget* parent = nullptr);
  void SetAnalysis(const TransferAnalysis& analysis);
  // The line under the plot.
  void SetCaption(const QString& caption);
  const TransferAnalysis& analysis() const { return analysis_; }
  QSize sizeHint() const override { return {560, 220}; }

  // The level axis, in dBFS, whole tens around the levels shown.
  double bottomDb() const { return bottomDb_; }
  double topDb() const { return topDb_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TransferAnalysis analysis_;
  QString caption_;
  double bottomDb_ = -60;
  double topDb_ = 0;
};

}  // namespace quadrion

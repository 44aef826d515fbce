// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The "Carrier" window (File > Carrier): each side's carrier level and the
// spectrum of the pick-up signal from 15 to 45 kHz, block by block, for setting
// up a cartridge with the record playing. Its numbers come with the block
// results; it only shows them.
#include <QLabel>
#include <QWidget>
#include <optional>

#include "demod/block_processor.h"

namespace quadrion {

class CarrierSpectrumPlot : public QWidget {
  Q_OBJECT
 public:
  explicit CarrierSpectrumPlot(QWidget* parent = nullptr);
  void SetSpectrum(const std::optional<CarrierSpectrumView>& spectrum);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<CarrierSpectrumView> spectrum_;
};

class CarrierWindow : public QWidget {
  Q_OBJECT
 public:
  // `spectrum` is enabled while the window is shown.
  explicit CarrierWindow(CarrierSpectrum& spectrum, QWidget* parent = nullptr);

  // A block's results: levels from its carrier power (a half of `frames`), the
  // spectrum when it came with them.
  void ShowBlock(const BlockResult& result, int32_t frames = kHalfFrames);
  // No stream: no levels and no spectrum, rather than the last block's.
  void ShowStopped();

  QLabel* leftLevel;
  QLabel* rightLevel;
  CarrierSpectrumPlot* plot;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  CarrierSpectrum& spectrum_;
};

// "left  -20.1 dBFS", or "left  no carrier".
QString CarrierLevelText(const char* side, int64_t powerSum, int32_t frames);

}  // namespace quadrion

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The "Carrier" window (File > Carrier): each side's carrier level and the
// spectrum of the pick-up signal from 15 to 45 kHz, block by block, for setting
// up a cartridge with the record playing, and each side's level over the last
// minute. Its numbers come with the block results; it only shows them. Both
// levels and spectrum are relative to a full-scale signal on the input, before
// the pre-gain.
#include <QLabel>
#include <QWidget>
#include <array>
#include <deque>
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

class CarrierPlot;

class CarrierWindow : public QWidget {
  Q_OBJECT
 public:
  // `spectrum` is enabled while the window is shown.
  explicit CarrierWindow(CarrierSpectrum& spectrum, QWidget* parent = nullptr);

  // A block's results: levels from its carrier power (a half of `frames`,
  // taken at the pre-gain shift `preGainShift`), the spectrum when it came with
  // them; the levels join the history.
  void ShowBlock(const BlockResult& result, int32_t frames = kHalfFrames, int preGainShift = 0);
  // No stream: no levels and no spectrum, rather than the last block's; the
  // history stays until the next run's first block.
  void ShowStopped();

  QLabel* leftLevel;
  QLabel* rightLevel;
  CarrierSpectrumPlot* plot;
  CarrierPlot* history;                       // the levels of the last kHistoryBlocks blocks
  static constexpr int kHistoryBlocks = 240;  // a minute

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ColourLevels();

  CarrierSpectrum& spectrum_;
  std::deque<std::array<double, 2>> levels_;
  bool stopped_ = true;
  bool placed_ = false;
};

// "left  -20.1 dBFS", or "left  no carrier": the carrier's level on the input,
// from the block's power taken `preGainShift` bits up.
QString CarrierLevelText(const char* side, int64_t powerSum, int32_t frames, int preGainShift = 0);
// The same level in dBFS, -200 or less for none.
double CarrierInputDb(int64_t powerSum, int32_t frames, int preGainShift);

}  // namespace quadrion

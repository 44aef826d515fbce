// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli measure: tones through synth and the chain, in process, and the
// levels, separations and response they give.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "demod/alignment.h"
#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "io/run_hooks.h"
#include "offline/synth.h"

namespace quadrion::offline {

struct MeasureOptions {
  std::optional<int32_t> threshold;
  std::optional<int32_t> sepLeft;  // default: the synth's nominal separation
  std::optional<int32_t> sepRight;
  bool autoMeasure = false;
  // Measure the sum delays (and the separations not given or picked by --auto)
  // on a music-like signal first, as a first demod does on its transfer.
  bool align = false;
  ChainOptions chain;
  std::vector<double> frequencies = {100, 300, 1000, 3000, 5000, 8000, 10000, 12000, 15000};
  double toneDb = -10.0;
  double carrierDb = -20.0;
  // How the synthesised record is cut (every signal the table runs).
  RecordFormat recordFormat = RecordFormat::kSpecified;
  DocumentedCut cut;
  // Table the tone on LF through both difference-path models, side by side.
  bool bothModels = false;
  std::string csvPath;
  std::string plotPath;
  int threads = 0;  // 0: one per core
};

// One tone on one channel: the levels of the four outputs, in the order LF, LR, RF, RR.
struct ToneRow {
  int channel = 0;
  double hz = 0;
  std::array<double, 4> levelDb{};
};

struct MeasureTable {
  BlockSettings settings;
  ChainOptions chain;
  double toneDb = 0;
  double carrierDb = 0;
  std::vector<double> frequencies;
  std::vector<ToneRow> rows;  // channel by channel, frequencies in order

  // Wanted level minus the level of output `other`.
  static double Separation(const ToneRow& row, int other);
  // Wanted minus the loudest other output.
  static double WorstSeparation(const ToneRow& row);
  // Wanted level relative to the same channel's tone nearest 1 kHz.
  double Response(const ToneRow& row) const;
};

// Levels below this are shown as it (an output that stays exactly 0).
inline constexpr double kFloorDb = -200.0;

// Seconds of each tone, and where its analysis starts (the filters settle first).
inline constexpr double kToneSeconds = 1.0;
inline constexpr double kAnalysisStart = 0.5;

// The music-like signal --align measures on: pink noise on all four channels,
// the rear ones 10 dB below the front ones.
SynthSpec AlignmentSignal(double carrierDb);

// Each side's alignment and separation measured on `spec` with the given
// settings and options, as demod measures them on a transfer.
struct ProgrammeMeasurement {
  std::array<AlignmentEstimate, 2> alignment;
  std::array<std::optional<int32_t>, 2> separation;  // none without sum signal
};
ProgrammeMeasurement MeasureProgramme(const SynthSpec& spec, const BlockSettings& settings,
                                      const ChainOptions& chain, const io::RunHooks& hooks = {});
std::array<AlignmentEstimate, 2> MeasureAlignment(const SynthSpec& spec,
                                                  const BlockSettings& settings,
                                                  const ChainOptions& chain);

// Chooses the settings (explicit, --auto or nominal) and runs every tone.
// Writes the settings it measured (--auto, --align) to `out`. The tones run on
// `threads` threads, which also ask hooks.cancelled.
MeasureTable RunToneTable(const MeasureOptions& options, std::ostream& out,
                          const io::RunHooks& hooks = {});

// The amplitude of the component at `hz` of samples x (Hann window), relative to
// `fullScale`, in dB; kFloorDb at most.
double ToneLevelDb(const std::vector<double>& x, double hz, double fullScale);

}  // namespace quadrion::offline

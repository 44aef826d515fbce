// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which difference-path model (demod/chain_options.h) a transfer supports,
// measured where a side's channel plays alone.
//
// Where one channel of a side plays alone, in some band, the side's sum and
// difference terms are the same signal through the two paths: coherent, their
// ratio the matrix's balance at every frequency and level once the difference
// path undoes the cut. A model that does not (the playback curve on a record
// cut with the FM/PM transition and the compander, or the other way round)
// leaves a ratio that moves with frequency and level. So each model's pass
// gives, in every cell of a stretch (about a third of a second, an octave
// band) where the terms are coherent, the ratio's size against the side's
// common balance, and that is the residual in the partner output:
// ((g - b) / (g + b))^2. The model with the lower mean residual (the higher
// separation) is the one the transfer supports; the expander's reference
// level (and, for a calibration, the transition frequency) are fitted the same
// way. Sizes only: the paths' relative delay does not enter.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demod/chain_options.h"
#include "demod/demodulate_sample.h"
#include "demod/half_decoder.h"

namespace quadrion::offline {

// How well one model explains the cells where a side's channel plays alone.
struct ModelShowing {
  DiffPathModel model;
  double separationDb = 0;  // partner re wanted, over every cell
  struct Level {
    double levelDb = 0;  // the sum term re the side's loudest stretch, in 10 dB steps
    int cells = 0;
    double separationDb = 0;
  };
  std::vector<Level> levels;  // loudest first
};

// Where the model a run uses comes from.
enum class ModelBasis {
  kTransfer,  // the transfer supports it
  kSettings,  // the settings file's (the transfer cannot tell)
  kDefault,   // the chain's own (the transfer cannot tell, no settings)
  kGiven,     // --diff-path and its options
};

struct ModelChoice {
  DiffPathModel model;  // the one to use
  ModelBasis basis = ModelBasis::kDefault;
  std::optional<DiffEq> supported;  // what the transfer supports, if it can tell
  // 1 - residual(supported) / residual(other), 0 when it cannot tell.
  double confidence = 0;
  std::string why;  // why the transfer cannot tell
  ModelShowing specified, documented;
  int cells = 0, bands = 0, levels = 0;  // the coherent cells, their bands and levels
  // Fitted from the transfer (when the cells allow it): the expander's
  // reference level and, when asked, the transition frequency, each with the
  // separation it gives and the one 1 dB (reference) or 10 % (transition) off.
  double fitDb = 0;  // the documented fit's separation over the bands below 2.2 kHz
  std::optional<double> referenceHz;
  std::array<double, 2> referenceOffDb{};  // separation at -1 dB and +1 dB
  std::optional<double> transitionHz;
  double transitionDb = 0;  // the separation it gives 20 dB and more below the loudest
  std::array<double, 2> transitionOffDb{};  // at -10 % and +10 %
};

// What a choice fits besides the model.
struct ModelFit {
  bool transition = false;  // fit the transition frequency too (a calibration)
  bool offsets = false;     // measure the separations 1 dB / 10 % off the fit
  // Every pass over the whole stretch, where the fits' passes run the chain
  // only over the stretches their cells lie in (the slow road, to test the
  // fast one against).
  bool wholePasses = false;
};

// Holds a stretch of capture words and chooses on it.
class ModelChoicePass {
 public:
  // `frames` stereo capture words (left, right; the sample in bits 8 to 31).
  void Add(const int32_t* words, int32_t frames);
  // Capture frames (6 bytes each).
  void AddCapture(const uint8_t* capture, int32_t frames);
  int64_t frames() const { return static_cast<int64_t>(words_.size() / 2); }

  // Runs each model over the stretch with the threshold and pre-gain of
  // `settings`, the band of `chain` and the gate, starting from `fallback`'s
  // transition and reference. Where the transfer cannot tell, `fallback` with
  // `fallbackBasis` is the choice. Allocates as it goes; no output is kept.
  // `threads`: each pass's two sides on one thread or two; with two, the
  // fits' passes (each over the stretches their cells lie in) also run side by
  // side, on up to half the machine's cores.
  ModelChoice Choose(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                     const DiffPathModel& fallback, ModelBasis fallbackBasis,
                     const ModelFit& fit = {}, SideThreads threads = SideThreads::kOne) const;

 private:
  std::vector<int32_t> words_;
};

// "difference path documented (the transfer supports it, confidence 0.97: ...)".
std::string ModelChoiceLine(const ModelChoice& c);
// The two models' separations level by level, one line each.
std::vector<std::string> ModelLevelLines(const ModelChoice& c);
// A calibration's lines: the model with its confidence, the transition and
// the reference with the separations off them, the law level by level.
std::vector<std::string> ModelFitLines(const ModelChoice& c);
// What a window shows of the model: "documented difference path (measured)".
std::string ModelShortText(const DiffPathModel& model, ModelBasis basis);

}  // namespace quadrion::offline

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The chain's options (threshold, pre-gain, separations, gate, sum delay,
// align, wide), each declared here once: a command adds those it takes, in
// the order its help shows them, and reads back what was given.
#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "demod/demod_bank.h"

namespace quadrion::cli {

// The models' names (--diff-path, --record-format): specified or documented.
CLI::Validator ModelName();
// The documented model's parameters, whose ranges the difference path's
// options and synth's cut share.
CLI::Validator TransitionHzRange();
CLI::Validator ReferenceHzRange();
CLI::Validator AttackMsRange();
CLI::Validator ReleaseMsRange();

class ChainFlags {
 public:
  explicit ChainFlags(CLI::App* command) : command_(command) {}

  void AddThreshold(const std::string& help);
  void AddPreGain();
  // side 0: --sep-left, 1: --sep-right.
  void AddSeparation(int side, const std::string& help);
  void AddGate();
  void AddSumDelay();
  // Excludes --sum-delay (added before it).
  CLI::Option* AddAlign(bool& align, const std::string& help);
  void AddWide(bool& wide, const std::string& help);
  // --diff-path and the documented path's parameters, into `model`; SetDiffPath
  // then sets its model from --diff-path. `chosenOnTransfer`: the command
  // chooses the model from the transfer when none of them is given.
  void AddDiffPath(DiffPathModel& model, bool chosenOnTransfer = false);
  void SetDiffPath() const;
  // Any of the difference path's options given.
  bool diffPathGiven() const;

  std::optional<int32_t> threshold() const { return Given(thresholdOption_, threshold_); }
  std::optional<int32_t> preGain() const { return Given(preGainOption_, preGain_); }
  std::optional<int32_t> separation(int side) const { return Given(sepOption_[side], sep_[side]); }
  bool gate() const { return gate_ == "on"; }
  bool sumDelayGiven() const { return sumDelayOption_ && sumDelayOption_->count() > 0; }
  CLI::Option* sumDelayOption() const { return sumDelayOption_; }
  // Both sides of `chain` at the --sum-delay value (its default when not given).
  void SetSumDelay(ChainOptions& chain) const { chain.sumDelay = {sumDelay_, sumDelay_}; }

 private:
  static std::optional<int32_t> Given(const CLI::Option* option, int32_t value) {
    return option && option->count() ? std::optional<int32_t>(value) : std::nullopt;
  }

  CLI::App* command_;
  int32_t threshold_ = 0, preGain_ = 0;
  std::array<int32_t, 2> sep_{};
  std::string gate_ = "on";
  double sumDelay_ = kSumDelayLength;
  std::string diffEq_ = "specified";
  DiffPathModel* diffPath_ = nullptr;
  std::array<CLI::Option*, 5> diffPathOptions_{};
  CLI::Option* thresholdOption_ = nullptr;
  CLI::Option* preGainOption_ = nullptr;
  std::array<CLI::Option*, 2> sepOption_{};
  CLI::Option* sumDelayOption_ = nullptr;
};

}  // namespace quadrion::cli

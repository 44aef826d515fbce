// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/chain_flags.h"

#include "cli/finite_number.h"
#include "demod/demodulate_sample.h"

namespace quadrion::cli {
namespace {

CLI::Validator Within(ControlRange range) {
  return WholeRange(range.min, range.max);
}

// "0 to 8"
std::string RangeText(ControlRange range) {
  return std::to_string(range.min) + " to " + std::to_string(range.max);
}

}  // namespace

void ChainFlags::AddThreshold(const std::string& help) {
  thresholdOption_ =
      command_->add_option("--threshold", threshold_, help)->transform(Within(kThresholdRange));
}

void ChainFlags::AddPreGain() {
  preGainOption_ =
      command_
          ->add_option(
              "--pregain", preGain_,
              "Pre-gain shift in bits, " + RangeText(kPreGainRange) +
                  " (default 0; where demod measures the positions, and in analyze's "
                  "suggestion, a quiet transfer gets the shift that brings its separations "
                  "inside their range)")
          ->transform(Within(kPreGainRange));
}

void ChainFlags::AddSeparation(int side, const std::string& help) {
  sepOption_[side] =
      command_->add_option(side == 0 ? "--sep-left" : "--sep-right", sep_[side], help)
          ->transform(Within(kSeparationRange));
}

void ChainFlags::AddGate() {
  command_->add_option("--gate", gate_, "Carrier gate: on (default) or off")
      ->check(CLI::IsMember({"on", "off"}));
}

void ChainFlags::AddSumDelay() {
  sumDelayOption_ =
      command_
          ->add_option("--sum-delay", sumDelay_,
                       "Delay of the sum path in samples, 0 to 200, fractions allowed (default: "
                       "each side's measured, as --align; 44, the chain's own, when nothing is "
                       "measured)")
          ->transform(FiniteRange(0, kMaxSumDelay));
}

CLI::Option* ChainFlags::AddAlign(bool& align, const std::string& help) {
  return command_->add_flag("--align", align, help)->excludes(sumDelayOption_);
}

void ChainFlags::AddWide(bool& wide, const std::string& help) {
  command_->add_flag("--wide", wide, help);
}

}  // namespace quadrion::cli

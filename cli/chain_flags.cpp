// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/chain_flags.h"

#include "cli/finite_number.h"

namespace quadrion::cli {

void ChainFlags::AddThreshold(const std::string& help) {
  thresholdOption_ =
      command_->add_option("--threshold", threshold_, help)->transform(WholeRange(0, 100));
}

void ChainFlags::AddPreGain() {
  preGainOption_ =
      command_
          ->add_option("--pregain", preGain_,
                       "Pre-gain shift in bits, 0 to 8 (default 0; where demod measures the "
                       "positions, and in analyze's suggestion, a quiet transfer gets the shift "
                       "that brings its separations inside their range)")
          ->transform(WholeRange(0, 8));
}

void ChainFlags::AddSeparation(int side, const std::string& help) {
  sepOption_[side] =
      command_->add_option(side == 0 ? "--sep-left" : "--sep-right", sep_[side], help)
          ->transform(WholeRange(0, 100));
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

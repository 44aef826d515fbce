// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/chain_flags.h"

#include "cli/finite_number.h"
#include "demod/demodulate_sample.h"

namespace quadrion::cli {
namespace {

// Declares the chain's options on a CLI11 command and limits what they accept. The Add methods
// bind each option to a field here or to a variable of the caller, and CLI11 writes there during
// the parse, so the ChainFlags object and those variables must stay at their addresses until it is
// over. Afterwards the kept option pointers tell whether a value was given. Settings with a
// ControlRange take whole numbers; the sum delay and the documented path's parameters take
// fractions.
CLI::Validator Within(ControlRange range) {
  return WholeRange(range.min, range.max);
}

// "0 to 8"
std::string RangeText(ControlRange range) {
  return std::to_string(range.min) + " to " + std::to_string(range.max);
}

}  // namespace

CLI::Validator ModelName() {
  return CLI::IsMember({"specified", "documented"});
}
CLI::Validator TransitionHzRange() {
  return FiniteRange(50.0, 10000.0);
}
CLI::Validator ReferenceHzRange() {
  return FiniteRange(10.0, 20000.0);
}
CLI::Validator AttackMsRange() {
  return FiniteRange(0.01, 1000.0);
}
CLI::Validator ReleaseMsRange() {
  return FiniteRange(0.01, 10000.0);
}

void ChainFlags::AddThreshold(const std::string& help) {
  // The pointer is kept because the value cannot tell a typed 0 from the initial 0; threshold()
  // asks the option's count instead.
  thresholdOption_ =
      command_->add_option("--threshold", threshold_, help)->transform(Within(kThresholdRange));
}

void ChainFlags::AddPreGain() {
  // The help quotes the same kPreGainRange that the validator enforces, so a changed range shows
  // in both.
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
  // `side` indexes two arrays of two elements, so it must be 0 or 1.
  sepOption_[side] =
      command_->add_option(side == 0 ? "--sep-left" : "--sep-right", sep_[side], help)
          ->transform(Within(kSeparationRange));
}

void ChainFlags::AddGate() {
  command_->add_option("--gate", gate_, "Carrier gate: on (default) or off")
      ->check(CLI::IsMember({"on", "off"}));
}

void ChainFlags::AddSumDelay() {
  // The limits are also written out in the help text, so a change to kMaxSumDelay needs that text
  // edited as well.
  sumDelayOption_ =
      command_
          ->add_option("--sum-delay", sumDelay_,
                       "Delay of the sum path in samples, 0 to 200, fractions allowed (default: "
                       "each side's measured, as --align; 44, the chain's own, when nothing is "
                       "measured)")
          ->transform(FiniteRange(0, kMaxSumDelay));
}

CLI::Option* ChainFlags::AddAlign(bool& align, const std::string& help) {
  // sumDelayOption_ is null until AddSumDelay has run, hence the required order. CLI11 rejects a
  // command line that gives both options.
  return command_->add_flag("--align", align, help)->excludes(sumDelayOption_);
}

void ChainFlags::AddWide(bool& wide, const std::string& help) {
  command_->add_flag("--wide", wide, help);
}

void ChainFlags::AddDiffPath(DiffPathModel& model, bool chosenOnTransfer) {
  // Kept for SetDiffPath: --diff-path lands in diffEq_ as a word, while the other four options
  // write straight into the model.
  diffPath_ = &model;
  const std::string models =
      "the playback curve; documented, for records cut as the format is described: the FM/PM "
      "transition's de-emphasis and the sliding-shelf expander (its deviation at 5 kHz and above "
      "wants the wide difference band)";
  // chosenOnTransfer changes only this help text; making the choice is left to the command.
  diffPathOptions_[0] =
      command_
          ->add_option("--diff-path", diffEq_,
                       chosenOnTransfer
                           ? "The difference path: specified, " + models +
                                 ". Without it and its options, the one the transfer supports "
                                 "where a channel plays alone (the expander's reference measured "
                                 "too, and by calibrate the transition), else the settings file's, "
                                 "else specified"
                           : "The difference path: specified (default), " + models)
          ->check(ModelName());
  diffPathOptions_[1] =
      command_
          ->add_option("--transition", model.transitionHz,
                       "Documented path: the FM/PM transition frequency in Hz (default 800)")
          ->transform(TransitionHzRange());
  diffPathOptions_[2] =
      command_
          ->add_option(
              "--expander-ref", model.referenceHz,
              "Documented path: the expander's reference level, the peak deviation in Hz of "
              "a tone below the transition that is 0 dB re reference (default 2250)")
          ->transform(ReferenceHzRange());
  diffPathOptions_[3] = command_
                            ->add_option("--expander-attack", model.attackMs,
                                         "Documented path: the expander's attack in ms (default 1)")
                            ->transform(AttackMsRange());
  diffPathOptions_[4] =
      command_
          ->add_option("--expander-release", model.releaseMs,
                       "Documented path: the expander's release in ms (default 100)")
          ->transform(ReleaseMsRange());
}

bool ChainFlags::diffPathGiven() const {
  for (const CLI::Option* o : diffPathOptions_) {
    // Slots are null when AddDiffPath was not called, which gives false. Being typed is what
    // counts, not the value: "--transition 800" repeats the default and still returns true.
    if (o && o->count() > 0) return true;
  }
  return false;
}

void ChainFlags::SetDiffPath() const {
  // Needs the parse to be over, since diffEq_ holds its initial word until then. With "specified"
  // the model's eq stays as the caller set it.
  if (diffPath_ && diffEq_ == "documented") diffPath_->eq = DiffEq::kDocumented;
}

}  // namespace quadrion::cli

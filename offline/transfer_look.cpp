// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/transfer_look.h"

#include "settings/number_text.h"

namespace quadrion::offline {

using namespace io;

namespace {

// The stretch the transfer checks read, from the middle of the file.
constexpr double kCheckSeconds = 20.0;

// What the checks found that an option given would undo.
void TransferWarnings(const TransferChecks& c, const DemodOptions& o,
                      const DemodMessages& messages) {
  if (c.Tilted() && !o.eqGiven && !o.pickupGiven) {
    messages(DemodMessage::kWarning,
             CFormat("warning: the carrier band falls from 23 to 37 kHz (by %.1f dB left, %.1f dB "
                     "right) and the carrier is only %.1f / %.1f dB above the baseband: the "
                     "transfer looks made through an RIAA phono preamp (give --input-eq riaa) or "
                     "with a displacement pick-up (give --pickup displacement)",
                     c.tiltDb[0], c.tiltDb[1], c.carrierToBaseDb[0], c.carrierToBaseDb[1]));
  }
  if (c.InvertedWall() && !o.invertGiven) {
    messages(DemodMessage::kWarning,
             CFormat("warning: the walls' bass below %.0f Hz is in opposite phase (correlation "
                     "%.2f), as music's is not: one wall looks inverted, which swaps its front and "
                     "rear; give --invert left or --invert right (the signal cannot tell which)",
                     TransferChecks::kBassHz, c.bassCorrelation));
  }
}

// The checks over the file read with `conditioning`, the file left at its start.
TransferChecks CheckFileAs(InputFile& file, const InputConditioning& conditioning,
                           const RunHooks& hooks) {
  TransferSource source(file, conditioning.speed);
  ConditioningFilter filter(conditioning);
  if (conditioning.Filters()) source.SetFilter(&filter);
  const TransferChecks c = CheckTransfer(source, {0, -1}, kCheckSeconds, hooks);
  file.Seek(0);
  return c;
}

}  // namespace

TransferLook::TransferLook(DemodOptions& options, const RunHooks& hooks,
                           const DemodMessages& messages)
    : o_(options),
      hooks_(hooks),
      messages_(messages),
      conditioning_(options.conditioning),
      chooseBand_(options.autoByDefault && !options.bandGiven && !options.sumDelayGiven &&
                  options.settingsPath.empty()) {}

// What the checks found: warnings and the band of a first run; a stream's
// speed is warned of (it cannot be read again at another rate).
void TransferLook::Take(const TransferChecks& c, bool isFile) {
  checks_ = c;
  TransferWarnings(c, o_, messages_);
  // A first run with nothing given takes the wide band where the noise allows it.
  if (chooseBand_ && c.WideAllowed()) {
    o_.chain.wide = true;
    wideChosen_ = true;
  }
  if (!o_.speedGiven && c.HalfSpeed() && !isFile) {
    messages_(DemodMessage::kWarning,
              "warning: the carrier lies at 15 kHz and none at 30 kHz: the record looks "
              "played at half speed; give --half-speed");
  }
}

void TransferLook::LookAtFile(InputFile& file) {
  const TransferChecks c = CheckFileAs(file, conditioning_, hooks_);
  // Found at half speed: the rest is judged on the input read at its speed.
  if (!o_.speedGiven && c.HalfSpeed()) {
    InputConditioning half = conditioning_;
    half.speed = 0.5;
    Take(CheckFileAs(file, half, hooks_), true);
    conditioning_.speed = 0.5;
    speedDetected_ = true;
    messages_(DemodMessage::kResult,
              "transfer: the carrier lies at 15 kHz and none at 30 kHz: played at half speed, "
              "read at twice its rate (--speed 1 reads it as it is)");
  } else {
    Take(c, true);
  }
}

void TransferLook::LookAtStreamStart(TransferSource& in, const Stretch& start) {
  Take(CheckTransfer(in, start, 1e9, hooks_), false);
}

}  // namespace quadrion::offline

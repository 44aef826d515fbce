// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/window_requests.h"

namespace quadrion {

// Brackets the demodulation of one half: the requests taken before it come back afterwards, with
// its measurements, to be answered. Each exchange(false) reads and clears a flag in one step, so a
// press is served once. A separation press that comes after the take waits for the next half.
HalfRequests TakeHalfRequests(DemodBank& bank, const ControlPositions* p) {
  HalfRequests b;
  if (p) {
    b.settings.threshold = p->threshold.load(std::memory_order_relaxed);
    b.settings.preGain = p->preGain.load(std::memory_order_relaxed);
  }
  b.sepLRequested = bank.autoSepL.exchange(false);
  b.sepRRequested = bank.autoSepR.exchange(false);
  if (p) {
    b.settings.sepL = p->sepL.load(std::memory_order_relaxed);
    b.settings.sepR = p->sepR.load(std::memory_order_relaxed);
  }
  return b;
}

BlockResult ServeHalfRequests(DemodBank& bank, const HalfRequests& taken,
                              const HalfResult& measured, const BlockPorts& ports,
                              const uint8_t* capture, int32_t frames) {
  BlockResult r;
  // Assigns only the HalfResult base of r; the fields BlockResult adds keep their initial values
  // unless a step below sets them.
  static_cast<HalfResult&>(r) = measured;
  if (capture && ports.spectrum && ports.spectrum->enabled.load(std::memory_order_relaxed)) {
    r.carrierSpectrum.emplace();
    ports.spectrum->Compute(capture, frames, *r.carrierSpectrum);
  }
  if (taken.sepLRequested) r.sepLPosition = SeparationPosition(r.diffLevel[0], r.sumLevel[0]);
  if (taken.sepRRequested) r.sepRPosition = SeparationPosition(r.diffLevel[1], r.sumLevel[1]);
  // Taken only now, unlike the separation requests, so a press during the half is still answered
  // from this half's powerSum.
  if (bank.auto30k.exchange(false)) r.thresholdPosition = ThresholdPosition(r.powerSum);
  if (bank.carrierGate.load()) r.lampState = r.carrierSeen;
  if (ports.results) ports.results->BlockFinished(r);
  return r;
}

}  // namespace quadrion

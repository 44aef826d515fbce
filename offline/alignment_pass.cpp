// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/alignment_pass.h"

#include <algorithm>

#include "demod/chain_decoder.h"
#include "demod/sample24.h"
#include "demod/window_requests.h"

namespace quadrion::offline {
namespace {

// Both separations at 1: each output pair gives back its side's terms.
BlockSettings SeparationsAtOne(BlockSettings settings) {
  settings.sepL = 1;
  settings.sepR = 1;
  return settings;
}

}  // namespace

// Separation is measured in any case with this form; `align` only adds the alignment.
AlignmentPass::AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                             bool align)
    : AlignmentPass(settings, chain, gate, Measures{true, align}) {}

// The buffers are sized once for kHalfFrames and do not grow with a run, so no half may hold more
// frames than that.
AlignmentPass::AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                             Measures measures, SimdLevel level)
    : bank_(AlignmentChain(chain), level),
      settings_(SeparationsAtOne(settings)),
      measures_(measures),
      capture_(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes) {
  bank_.carrierGate = gate;
  for (Side& s : sides_) {
    for (auto* v : {&s.words, &s.front, &s.rear}) v->resize(kHalfFrames);
    s.sum.reserve(kHalfFrames);
    s.diff.reserve(kHalfFrames);
  }
}

// The range is half-open and counts frames from the start of the pass. Its start is moved past the
// settling frames, which Take leaves out.
void AlignmentPass::AlignOver(int64_t from, int64_t to) {
  alignFrom_ = std::max(from, kSettleFrames);
  alignTo_ = to;
}

// The order matters: LookAt stores the usable flags that RunSide reads from the slot, and
// FinishHalf needs the totals of both sides.
BlockResult AlignmentPass::Run(int32_t frames) {
  LookAt(capture_.data(), frames, 0);
  RunSide(0, capture_.data(), frames, 0);
  RunSide(1, capture_.data(), frames, 0);
  return FinishHalf(frames);
}

// The words are interleaved, so each side starts at its own offset and steps by 2.
void AlignmentPass::RunWords(const int32_t* words, int32_t frames) {
  faults_.Add(words, frames);
  KeepUsable(0);
  for (int side = 0; side < 2; ++side) {
    RunSideWords(side, words + side, 2, frames, usable_[0][side].data());
  }
  FinishHalf(frames);
}

// The flags are stored by slot, so looking at another half under a different slot leaves these in
// place for a RunSide that comes later.
void AlignmentPass::KeepUsable(int slot) {
  for (int side = 0; side < 2; ++side) usable_[slot][side] = faults_.usable(side);
}

// Both channels are unpacked together, 3 bytes a sample, because the fault detection takes
// interleaved words. A negative frame count is treated as 0 for the buffer's size.
void AlignmentPass::LookAt(const uint8_t* capture, int32_t frames, int slot) {
  lookWords_.resize(static_cast<size_t>(std::max(frames, 0)) * 2);
  for (size_t i = 0; i < lookWords_.size(); ++i) lookWords_[i] = ReadSample24(capture + 3 * i);
  faults_.Add(lookWords_.data(), frames);
  KeepUsable(slot);
}

void AlignmentPass::RunSide(int side, const uint8_t* capture, int32_t frames, int slot) {
  int32_t* words = sides_[side].words.data();
  for (int32_t n = 0; n < frames; ++n) {
    words[n] = ReadSample24(capture + static_cast<int64_t>(n) * kCaptureFrameBytes + side * 3);
  }
  RunSideWords(side, words, 1, frames, usable_[slot][side].data());
}

// Runs one side of a half through the chain and hands its output to the meters. A side's halves
// must come in order, as Take counts its frames to place them in the pass.
void AlignmentPass::RunSideWords(int side, const int32_t* words, int stride, int32_t frames,
                                 const uint8_t* usable) {
  Side& s = sides_[side];
  // A stride of 1 means that the words are already in s.words, where RunSide puts them. Nothing is
  // copied then, so a caller with a buffer of its own must not pass 1.
  if (stride != 1) {
    for (int32_t n = 0; n < frames; ++n) s.words[n] = words[static_cast<int64_t>(n) * stride];
  }
  HalfBuffers buffers;
  buffers.in[side] = s.words.data();
  buffers.front[side] = s.front.data();
  buffers.rear[side] = s.rear.data();
  // Cleared for each half, so that FinishHalf measures this half alone.
  totals_[side] = SideTotals{};
  RunHalfSides(bank_.kernels(), bank_, side, 1, buffers, frames, settings_, nullptr, totals_);
  Take(s, frames, usable);
}

void AlignmentPass::Take(Side& s, int32_t frames, const uint8_t* halfUsable) {
  const int64_t start = s.frames;
  s.frames += frames;
  // The part of this half still in the settling time: with 100 settling frames left, `first` is
  // 100 and s.sum[0] is the half's frame 100. A half wholly inside it is counted but not measured.
  const auto first = static_cast<int32_t>(std::max<int64_t>(kSettleFrames - start, 0));
  if (first >= frames) return;
  // front = sum + diff, rear = sum - diff, at separation 1.
  s.sum.clear();
  s.diff.clear();
  for (int32_t n = first; n < frames; ++n) {
    const double front = s.front[n];
    const double rear = s.rear[n];
    // Solves the two equations above: front 5 and rear 1 give sum 3 and diff 2.
    s.sum.push_back((front + rear) / 2);
    s.diff.push_back((front - rear) / 2);
  }
  const auto count = static_cast<int>(s.sum.size());
  // Shifted by `first` so that usable[n] describes s.sum[n].
  const uint8_t* usable = halfUsable + first;
  const int side = &s == &sides_[0] ? 0 : 1;
  if (measures_.separation) s.separation.Add(s.sum.data(), s.diff.data(), count, usable);
  for (TermsMeter* m : meters_) m->Add(side, s.sum.data(), s.diff.data(), usable, count);
  // The alignment's frames of this half, which see the faulty stretches as silence.
  const int64_t from = std::max(alignFrom_, start + first), to = std::min(alignTo_, s.frames);
  if (!measures_.alignment || from >= to) return;
  // Turns pass frames into indexes of s.sum, whose first entry is pass frame start + first.
  const auto lo = static_cast<int>(from - start - first), hi = static_cast<int>(to - start - first);
  // The terms are silenced in place, so this has to come after the separation and the other
  // meters, which take the unchanged terms along with the flags.
  for (int n = lo; n < hi; ++n) {
    if (!usable[n]) s.sum[n] = s.diff[n] = 0;
  }
  s.alignment.Add(s.sum.data() + lo, s.diff.data() + lo, hi - lo);
}

// Expects both sides to have run for this half; otherwise totals_ still holds an earlier half's
// values for one of them.
BlockResult AlignmentPass::FinishHalf(int32_t frames) {
  return ServeHalfRequests(bank_, HalfRequests{settings_}, HalfMeasurements(totals_, frames),
                           BlockPorts{}, nullptr, frames);
}

// The results are in side order, with the same index that RunSide takes.
std::array<AlignmentEstimate, 2> AlignmentPass::Estimates() const {
  return {sides_[0].alignment.Estimate(kMaxSumDelay), sides_[1].alignment.Estimate(kMaxSumDelay)};
}

}  // namespace quadrion::offline

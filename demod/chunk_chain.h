// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A side's whole chain, run stage by stage over a chunk of frames: each filter
// object takes the whole chunk before the next one starts. The objects of a
// side never depend on the other side's, and each object sees its inputs in the
// same order as sample by sample, so the results are the same bits; a side can
// run alone, on its own thread.
#include <cstdint>

#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "demod/half_decoder.h"
#include "dsp/simd_level.h"

namespace quadrion {

class LogRecordSink;

inline constexpr int kChunkFrames = 256;

// What a side adds to its half's measurements; a cache line of its own, since
// the two sides' threads add to theirs at once.
struct alignas(64) SideTotals {
  int64_t powerSum = 0;
  int64_t inputPower = 0;    // InputPower of the side's samples
  bool carrierSeen = false;  // some frame had its phase measured
  // Sums of LevelIncrement over the frames.
  int32_t front = 0;
  int32_t rear = 0;
  int32_t sum = 0;
  int32_t diff = 0;
};

// The kernels of one vector level, resolved once: the chain clone compiled for
// the level and the filter, phase and section kernels it calls.
struct ChainKernels;
const ChainKernels& ChainKernelsAt(SimdLevel level);

// Demodulates frames 0 .. frames - 1 of a half for sides firstSide ..
// firstSide + sideCount - 1 (sideCount 1 or 2) from `buffers`: each side writes
// only its own outputs (of the playback frames bytes 0-2 and 6-8 for the left,
// 3-5 and 9-11 for the right), so two calls for the two sides may run at the
// same time (on planar outputs without sharing a cache line). totals[side]
// receives each side's measurements. carrierGate is read once per chunk. When the left side runs
// and `log` is given, it takes a record per frame while the bank's logEnabled is set.
void RunHalfSides(const ChainKernels& kernels, DemodBank& bank, int firstSide, int sideCount,
                  const HalfBuffers& buffers, int32_t frames, const BlockSettings& settings,
                  LogRecordSink* log, SideTotals (&totals)[2]);

}  // namespace quadrion

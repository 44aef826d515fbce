#pragma once
// Both sides' chains run stage by stage over a chunk of frames: each filter object
// takes the whole chunk before the next one starts. The objects of a side never
// depend on the other side's, and each object sees its inputs in the same order
// as sample by sample, so the results are the same bits.
#include <cstdint>

#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "dsp/simd_level.h"

namespace quadrion {

inline constexpr int kChunkFrames = 256;

// The per-frame values of one side over one chunk, and its measurements.
struct ChannelChunk {
  int32_t inSample[kChunkFrames];
  int32_t carrierBand[kChunkFrames];
  int32_t sumTerm[kChunkFrames];
  int32_t diffTerm[kChunkFrames];
  int32_t front[kChunkFrames];
  int32_t rear[kChunkFrames];
  int64_t powerSum = 0;
  bool phaseMeasured = false;  // some frame of the chunk had its phase measured
};

// The kernels of one vector level, resolved once: the chain clone compiled for
// the level and the filter, phase and section kernels it calls.
struct ChainKernels;
const ChainKernels& ChainKernelsAt(SimdLevel level);

// Demodulates frames n0 .. n0 + count - 1 (count <= kChunkFrames) of both sides
// from the capture region (frames of 6 bytes) into out[0] (left) and out[1]
// (right) with the kernels of one level. `gate` is carrierGate for the whole chunk.
void RunChunk(const ChainKernels& kernels, DemodBank& bank, const uint8_t* capture, int32_t n0,
              int count, const BlockSettings& s, bool gate, ChannelChunk (&out)[2]);

}  // namespace quadrion

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What every road (the live stream, the offline passes, the final
// demodulation, analysis and calibration) asks of a decoder: one half in, its
// four outputs and its measurements out. The chain of this program is one
// implementation (demod/chain_decoder.h); another kind of decoder would be
// another. The window's one-shot requests and its lamp are not the decoder's:
// they are served around it (demod/window_requests.h).
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "demod/chain_options.h"
#include "demod/demodulate_sample.h"
#include "dsp/simd_level.h"

namespace quadrion {

class LogRecordSink;

// What one half measured.
struct HalfResult {
  std::array<int32_t, 4> gaugeLevels{};  // GaugeLevel of LF, LR, RF, RR
  bool carrierSeen = false;              // some frame had its phase measured
  std::array<int32_t, 2> sumLevel{};     // sums of LevelIncrement per side (0 left, 1 right)
  std::array<int32_t, 2> diffLevel{};
  int64_t powerSum = 0;  // carrier power (I² + Q², 16-bit units) of both sides
  // Sound in the audio band but next to nothing in the carrier band: the
  // outputs cannot be right (see AudioWithoutCarrier).
  bool audioWithoutCarrier = false;
  std::array<int64_t, 2> sidePowerSum{};  // powerSum of each side
  int64_t inputPower = 0;                 // InputPower of the half
  std::array<int64_t, 4> clipped{};       // LF, LR, RF, RR words the matrix held at full scale

  bool operator==(const HalfResult&) const = default;
};

// Where a half's samples come from and go: the device's interleaved frames,
// or planar 32-bit words holding a sample in bits 8 to 31 (bits 0 to 7 of the
// inputs are ignored; those of the outputs are 0), which are the same samples
// as ReadSample24 reads from the frames. Planar words in give planar words
// out; frames in give frames out, or planar words when playback is null.
struct HalfBuffers {
  const uint8_t* capture = nullptr;  // 6-byte frames; null for planar words
  uint8_t* playback = nullptr;       // 12-byte frames; null for planar words
  const int32_t* in[2]{};            // per side (0 left, 1 right)
  int32_t* front[2]{};
  int32_t* rear[2]{};
};

// The four outputs of a half in planar words, each at least as long as the half.
struct PlanarOutputs {
  std::span<int32_t> frontLeft, frontRight, rearLeft, rearRight;
};

class HalfDecoder {
 public:
  virtual ~HalfDecoder() = default;

  // Decodes frames 0 .. frames - 1 (at most kHalfFrames; fewer only for the
  // tail of a file) of one half at `settings`: frame numbers (the oscillator's
  // phase) start at 0 in every half; the filters go on from the half before.
  // With `log`, the left side gives it a record per frame while the decoder's
  // logging is on. Allocates nothing.
  virtual HalfResult Decode(const HalfBuffers& buffers, int32_t frames,
                            const BlockSettings& settings, LogRecordSink* log) = 0;

  // Back to the state of a decoder just built.
  virtual void Reset() = 0;

  // Decode on the device's frames.
  HalfResult DecodeFrames(const uint8_t* capture, uint8_t* playback, int32_t frames,
                          const BlockSettings& settings, LogRecordSink* log = nullptr);
  // Decode on planar words, left and right of the same length; throws
  // std::invalid_argument, before touching any state, for lengths that do not
  // fit or settings outside their ranges.
  HalfResult DecodePlanar(std::span<const int32_t> left, std::span<const int32_t> right,
                          const PlanarOutputs& out, const BlockSettings& settings);
};

// Whether a decoder runs a half's two sides on the calling thread alone or on
// it and a worker of its own (the same results either way).
enum class SideThreads { kOne, kTwo };

// How an offline road wants its decoder.
struct DecoderOptions {
  ChainOptions chain;  // sum delays, wide band, difference path, saturation
  bool gate = true;    // the carrier gate
  SideThreads threads = SideThreads::kOne;
  SimdLevel level = CpuSimdLevel();  // capped at what the CPU has
};

// The one place where a road that is not the window's gets its decoder.
// Throws std::invalid_argument for chain options out of their ranges.
std::unique_ptr<HalfDecoder> MakeDecoder(const DecoderOptions& options);

// Throws std::invalid_argument for a position outside its ControlRange.
void CheckSettings(const BlockSettings& settings);

}  // namespace quadrion

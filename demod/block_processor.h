// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "demod/carrier_view.h"
#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "demod/half_decoder.h"
#include "demod/stream_format.h"

namespace quadrion {

// The four scroll-bar positions, mirrored by the window so that the worker can
// read them without touching a control.
struct ControlPositions {
  std::atomic<int32_t> threshold{0};  // lev30k
  std::atomic<int32_t> preGain{0};    // levgain
  std::atomic<int32_t> sepL{0};       // levsepL
  std::atomic<int32_t> sepR{0};       // levsepR
};

// What a block hands to the window at its end: what the half measured (the
// gauges among it), the positions of the requests it served and the lamp.
struct BlockResult : HalfResult {
  std::optional<int32_t> sepLPosition;       // served left separation request
  std::optional<int32_t> sepRPosition;       // served right separation request
  std::optional<int32_t> thresholdPosition;  // served threshold request
  std::optional<bool> lampState;             // present while the carrier gate is on
  // The carrier band's spectrum, while a CarrierSpectrum port is given and enabled.
  std::optional<CarrierSpectrumView> carrierSpectrum;

  bool operator==(const BlockResult&) const = default;
};

// One left-channel record of the diagnostic log.
struct LogRecord {
  int32_t inSample;
  int32_t carrierBand;
  int32_t scaledSum;  // sepL * sumTerm, 32-bit product
  int32_t diffTerm;
};

class BlockResultSink {
 public:
  virtual ~BlockResultSink() = default;
  virtual void BlockFinished(const BlockResult& result) = 0;
};

class LogRecordSink {
 public:
  virtual ~LogRecordSink() = default;
  // Called for each left-channel frame while the bank's logEnabled is set.
  virtual void WriteRecord(const LogRecord& record) = 0;
};

// Where a block reads its controls and hands its results.
struct BlockPorts {
  const ControlPositions* positions = nullptr;  // null reads all positions as 0
  BlockResultSink* results = nullptr;
  LogRecordSink* log = nullptr;
  CarrierSpectrum* spectrum = nullptr;  // computes BlockResult::carrierSpectrum when enabled
};

// Whether a block carries sound while next to nothing is in its carrier band.
// Sound: the input's power (both sides, in the chain's 16-bit units after the
// pre-gain) reaches about -50 dBFS RMS. Next to nothing: the carrier power
// above its floor (the chain's truncations leave one or two units a sample
// in each side's I and Q) stays under the input power / kInputToCarrier, a
// carrier some 50 dB under the sound. Then the carrier was lost on the way (a
// sound server or a device running at 48 kHz) or was never there (a cartridge
// or a transfer that stops short of 30 kHz). Both measures grow alike with
// the pre-gain, so the test holds at any level of the sound.
inline constexpr int64_t kSoundPresentPerFrame = 21475;  // 2 * (32768 * 10^(-50/20))^2
inline constexpr int64_t kCarrierFloorPerFrame = 4;
inline constexpr int64_t kInputToCarrier = 1000000;
bool AudioWithoutCarrier(int64_t inputPower, int64_t powerSum, int32_t frames);

// The sum of the squared input samples of a block as the chain takes them in.
int64_t InputPower(const uint8_t* capture, int32_t frames, int32_t preGain);

// The measurement formulas of a block's end, shared with offline reports.
int32_t GaugeLevel(int32_t meterLevel);
std::optional<int32_t> SeparationPosition(int32_t diffLevel, int32_t sumLevel);
int32_t ThresholdPosition(int64_t powerSum);

// Demodulates one half: `frames` (24000 live; fewer only for the tail of a
// file) capture frames of 6 bytes into playback frames of 12 bytes, with the
// kernels of the bank's vector level, on the calling thread. Reads the
// positions, takes the bank's one-shot requests, hands the BlockResult to
// ports.results and returns it. `k`, the half's index, changes nothing.
BlockResult ProcessHalf(DemodBank& bank, int k, const uint8_t* capture, uint8_t* playback,
                        const BlockPorts& ports, int32_t frames = kHalfFrames);

// The same with `decoder` demodulating the half; the positions, requests and
// lamp as the window sets them in `bank`.
BlockResult ProcessHalfWith(HalfDecoder& decoder, DemodBank& bank, int k, const uint8_t* capture,
                            uint8_t* playback, const BlockPorts& ports,
                            int32_t frames = kHalfFrames);

// The same, one DemodulateSample call after another: the reference for ProcessHalf.
BlockResult ProcessHalfPerSample(DemodBank& bank, int k, const uint8_t* capture, uint8_t* playback,
                                 const BlockPorts& ports, int32_t frames = kHalfFrames);

}  // namespace quadrion

// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/demod_bank.h"

#include "demod/chain_shifts.h"
#include "demod/chunk_chain.h"
#include "demod/documented_path.h"
#include "demod/stream_format.h"
#include "dsp/oscillator.h"
#include "dsp/quantize.h"
#include "dsp/wide_tables.h"

namespace quadrion {

std::unique_ptr<DemodBank> demodBank;

namespace {
// The sum path's delay line: the whole delay, less what the fractional filter adds.
int32_t DelayLine(double sumDelay) {
  return SplitSumDelay(sumDelay).line;
}
// The default chain keeps its bytes: whole units in the equalisers.
int32_t EqFraction(double sumDelay, const ChainOptions& options) {
  return options.wide || sumDelay != kSumDelayLength || options.diffPath.eq != DiffEq::kSpecified
             ? kEqFractionBits
             : 0;
}
}  // namespace

DemodChannel::DemodChannel(const DemodTables& t, double sumDelayLength, const ChainOptions& options,
                           SimdLevel level)
    : DemodChannel(t, sumDelayLength, options.wide, EqFraction(sumDelayLength, options), level) {
  if (options.diffPath.eq == DiffEq::kDocumented) {
    documented = std::make_unique<DocumentedDiffPath>(options.diffPath, level);
  }
}

DemodChannel::~DemodChannel() = default;

DemodChannel::DemodChannel(const DemodTables& t, double sumDelayLength, bool wide,
                           int32_t eqFraction, SimdLevel level)
    : bpf30k(kFirTaps, wide ? t.qBpfWide.data() : t.qBpf30k.data(), level),
      lpfI(kFirTaps, wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level),
      lpfQ(kFirTaps, wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level),
      lpfSum(kFirTaps, t.qLpfAudio.data(), level),
      lpfDiff(kFirTaps, t.qLpfAudio.data(), level),
      hpfDiff(16),
      hpfSum(16),
      eqSum(16, eqFraction),
      eqDiff(16, eqFraction),
      sumDelay(DelayLine(sumDelayLength)) {
  const DelaySplit split = SplitSumDelay(sumDelayLength);
  if (split.taps > 0)
    sumFraction = std::make_unique<FractionalDelay>(split.taps, split.fraction, level);
}

DemodBank::DemodBank(int32_t sumDelayLength)
    : DemodBank(ChainOptions{
          {static_cast<double>(sumDelayLength), static_cast<double>(sumDelayLength)}}) {}

DemodBank::DemodBank(const ChainOptions& options, SimdLevel level)
    : DemodBank(options, *this, level) {}

DemodBank::DemodBank(const ChainOptions& options, const DemodTables& tables, SimdLevel level)
    : level_(UsableSimdLevel(level)), kernels_(&ChainKernelsAt(level_)) {
  QuantizeTable(kFirTaps, 16, coefBpf30k.data(), qBpf30k.data());
  QuantizeTable(kFirTaps, 16, coefLpfIQ.data(), qLpfIQ.data());
  QuantizeTable(kFirTaps, 16, coefLpfAudio.data(), qLpfAudio.data());
  QuantizeTable(kSectionCoefs, 16, coefHpf.data(), qHpf.data());
  QuantizeTable(kSectionCoefs, 16, coefEq.data(), qEq.data());
  QuantizeTable(kFirTaps, 16, coefBpfWideBand.data(), qBpfWide.data());
  QuantizeTable(kFirTaps, 16, coefLpfIQWide.data(), qLpfIQWide.data());
  for (int ch = 0; ch < 2; ++ch) {
    channels_[ch] = std::make_unique<DemodChannel>(tables, options.sumDelay[ch], options, level_);
    channels_[ch]->saturate = options.saturate;
  }
  Oscillator osc = BuildOscillator(kSampleRate, kCarrierHz);
  oscPeriod = osc.period;
  oscCos = std::move(osc.cos);
  oscSin = std::move(osc.sin);
}

}  // namespace quadrion

// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/demod_bank.h"

#include "demod/chunk_chain.h"
#include "demod/stream_format.h"
#include "dsp/oscillator.h"
#include "dsp/quantize.h"
#include "dsp/wide_tables.h"

namespace quadrion {

// Builds the coefficient and oscillator tables and both sides' chains. The shorter constructors
// delegate to the last, which does the work at the vector level it resolves.
std::unique_ptr<DemodBank> demodBank;

DemodBank::DemodBank(int32_t sumDelayLength)
    : DemodBank(ChainOptions{
          {static_cast<double>(sumDelayLength), static_cast<double>(sumDelayLength)}}) {}

DemodBank::DemodBank(const ChainOptions& options, SimdLevel level)
    : DemodBank(options, *this, level) {}

// kernels_ is initialised from level_, so the class must declare level_ first.
DemodBank::DemodBank(const ChainOptions& options, const DemodTables& tables, SimdLevel level)
    : level_(UsableSimdLevel(level)), kernels_(&ChainKernelsAt(level_)) {
  // The integer tables are filled before the sides are built, since a stage binds its table on
  // construction; 0.5 in Q16 is 32768.
  QuantizeTable(kFirTaps, 16, coefBpf30k.data(), qBpf30k.data());
  QuantizeTable(kFirTaps, 16, coefLpfIQ.data(), qLpfIQ.data());
  QuantizeTable(kFirTaps, 16, coefLpfAudio.data(), qLpfAudio.data());
  QuantizeTable(kSectionCoefs, 16, coefHpf.data(), qHpf.data());
  QuantizeTable(kSectionCoefs, 16, coefEq.data(), qEq.data());
  QuantizeTable(kFirTaps, 16, coefBpfWideBand.data(), qBpfWide.data());
  QuantizeTable(kFirTaps, 16, coefLpfIQWide.data(), qLpfIQWide.data());
  for (int ch = 0; ch < 2; ++ch) {
    channels_[ch] = std::make_unique<SideChain>(tables, options, ch, level_);
  }
  // The chunk loop starts at entry n0 % oscPeriod and wraps there, so one period is enough.
  Oscillator osc = BuildOscillator(kSampleRate, kCarrierHz);
  oscPeriod = osc.period;
  oscCos = std::move(osc.cos);
  oscSin = std::move(osc.sin);
}

}  // namespace quadrion

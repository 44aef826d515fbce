#include "demod/demod_bank.h"

#include "dsp/oscillator.h"
#include "dsp/quantize.h"

namespace quadrion {

std::unique_ptr<DemodBank> demodBank;

DemodChannel::DemodChannel(const DemodTables& t, int32_t sumDelayLength)
    : bpf30k(kFirTaps, t.qBpf30k.data()),
      lpfI(kFirTaps, t.qLpfIQ.data()),
      lpfQ(kFirTaps, t.qLpfIQ.data()),
      lpfSum(kFirTaps, t.qLpfAudio.data()),
      lpfDiff(kFirTaps, t.qLpfAudio.data()),
      hpfDiff(16),
      hpfSum(16),
      eqSum(16),
      eqDiff(16),
      sumDelay(sumDelayLength) {}

DemodBank::DemodBank(int32_t sumDelayLength) {
  QuantizeTable(kFirTaps, 16, coefBpf30k.data(), qBpf30k.data());
  QuantizeTable(kFirTaps, 16, coefLpfIQ.data(), qLpfIQ.data());
  QuantizeTable(kFirTaps, 16, coefLpfAudio.data(), qLpfAudio.data());
  QuantizeTable(kSectionCoefs, 16, coefHpf.data(), qHpf.data());
  QuantizeTable(kSectionCoefs, 16, coefEq.data(), qEq.data());
  for (auto& ch : channels_) ch = std::make_unique<DemodChannel>(*this, sumDelayLength);
  Oscillator osc = BuildOscillator();
  oscPeriod = osc.period;
  oscCos = std::move(osc.cos);
  oscSin = std::move(osc.sin);
}

}  // namespace quadrion

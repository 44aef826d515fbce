#include "dsp/fir.h"

namespace quadrion {

fir::fir(int32_t taps, const int32_t* coef)
    : buffer_(new int32_t[2 * static_cast<size_t>(taps)]()), taps_(taps), coef_(coef) {}

int32_t fir::process(int32_t x) {
  buffer_[index_] = x;
  buffer_[index_ + taps_] = x;
  const int32_t* newest = &buffer_[index_ + taps_];
  uint32_t sum = 0;
  for (int32_t i = 0; i < taps_; ++i) {
    sum += static_cast<uint32_t>(newest[-i]) * static_cast<uint32_t>(coef_[i]);
  }
  index_ = index_ + 1 == taps_ ? 0 : index_ + 1;
  return static_cast<int32_t>(sum);
}

void fir::processBlock(const int32_t* in, int32_t* out, int count) {
  for (int n = 0; n < count; ++n) out[n] = process(in[n]);
}

}  // namespace quadrion

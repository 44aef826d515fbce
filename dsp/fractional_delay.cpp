// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/fractional_delay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/wrap.h"

#if QUADRION_HAVE_SIMD_LEVELS
#include <immintrin.h>
#endif

namespace quadrion {
namespace {

// Kaiser window shape: side lobes near -70 dB, which keeps the magnitude within
// a few thousandths of a dB up to 15 kHz at 32 taps.
constexpr double kKaiserBeta = 7.0;

double Sinc(double x) {
  return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

}  // namespace

DelaySplit SplitSumDelay(double d) {
  DelaySplit s;
  const double whole = std::floor(d);
  s.fraction = d - whole;
  s.line = static_cast<int32_t>(whole);
  if (s.fraction == 0) return s;
  const int bulk = std::min(kFractionalTaps / 2 - 1, s.line);
  s.taps = 2 * (bulk + 1);
  s.line -= bulk;
  return s;
}

std::vector<int32_t> FractionalDelayTaps(int taps, double fraction) {
  const double centre = taps / 2 - 1 + fraction;
  const double halfWidth = taps / 2.0;
  const double norm = std::cyl_bessel_i(0.0, kKaiserBeta);
  std::vector<double> h(taps);
  double sum = 0;
  for (int k = 0; k < taps; ++k) {
    const double t = (k - centre) / halfWidth;  // -1 .. 1 over the window
    const double w = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(std::max(0.0, 1 - t * t)));
    h[k] = Sinc(k - centre) * w / norm;
    sum += h[k];
  }
  std::vector<int32_t> q(taps);
  int64_t total = 0;
  int largest = 0;
  for (int k = 0; k < taps; ++k) {
    q[k] = static_cast<int32_t>(std::lround(h[k] / sum * 65536.0));
    total += q[k];
    if (std::abs(q[k]) > std::abs(q[largest])) largest = k;
  }
  q[largest] += static_cast<int32_t>(65536 - total);
  return q;
}

namespace {

// Inputs of a block call per pass over the stack buffer.
constexpr int kBlockCount = 256;

// out[n] for n < count from x, which holds the taps - 1 inputs before the
// block and then the block's: the 64-bit dot products, summed modulo 2^64 in
// any order (as WrapAdd64 sums them one by one), >> 16, low 32 bits. Across
// the block, so that each tap is one vector multiply-add.
inline __attribute__((always_inline)) void DotBlock(const int32_t* x, const int32_t* coef, int taps,
                                                    int32_t* out, int count) {
  uint64_t acc[kBlockCount];
  for (int n = 0; n < count; ++n) acc[n] = 0;
  for (int k = 0; k < taps; ++k) {
    const int64_t c = coef[k];
    const int32_t* src = x + taps - 1 - k;
    for (int n = 0; n < count; ++n) acc[n] += static_cast<uint64_t>(src[n] * c);
  }
  for (int n = 0; n < count; ++n) out[n] = Low32(static_cast<int64_t>(acc[n]) >> 16);
}

void DotBlockBaseline(const int32_t* x, const int32_t* coef, int taps, int32_t* out, int count) {
  DotBlock(x, coef, taps, out, count);
}
#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void DotBlockAvx2(const int32_t* x, const int32_t* coef, int taps,
                                       int32_t* out, int count) {
  DotBlock(x, coef, taps, out, count);
}
// Thirty-two outputs a pass in four vectors of 64-bit sums that stay in
// registers over all the taps; each tap a sign extension, a 32 x 32 -> 64-bit
// product (vpmuldq) and an addition per vector. The rest as DotBlock.
QUADRION_TARGET_AVX512 void DotBlockAvx512(const int32_t* x, const int32_t* coef, int taps,
                                           int32_t* out, int count) {
  constexpr int kLanes = 8;
  int n = 0;
  for (; n + 4 * kLanes <= count; n += 4 * kLanes) {
    __m512i acc[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                      _mm512_setzero_si512()};
    const int32_t* newest = x + n + taps - 1;
    for (int k = 0; k < taps; ++k) {
      const __m512i c = _mm512_set1_epi64(coef[k]);
      for (int v = 0; v < 4; ++v) {
        const __m256i in =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(newest - k + v * kLanes));
        acc[v] = _mm512_add_epi64(acc[v], _mm512_mul_epi32(_mm512_cvtepi32_epi64(in), c));
      }
    }
    for (int v = 0; v < 4; ++v) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n + v * kLanes),
                          _mm512_cvtepi64_epi32(_mm512_srai_epi64(acc[v], 16)));
    }
  }
  DotBlock(x + n, coef, taps, out + n, count - n);
}
#endif

FractionalDelay::BlockFn DotBlockAt(SimdLevel level) {
  static const PerLevel<FractionalDelay::BlockFn> kTable =
      QUADRION_PER_LEVEL(DotBlockBaseline, DotBlockAvx2, DotBlockAvx512, DotBlockAvx512);
  return AtLevel(kTable, UsableSimdLevel(level));
}

}  // namespace

FractionalDelay::FractionalDelay(int taps, double fraction, SimdLevel level)
    : coef_(FractionalDelayTaps(taps, fraction)),
      block_(DotBlockAt(level)),
      buffer_(new int32_t[2 * static_cast<size_t>(taps)]()),
      taps_(taps) {}

void FractionalDelay::Reset() {
  std::fill_n(buffer_.get(), 2 * static_cast<size_t>(taps_), 0);
  index_ = 0;
}

int32_t FractionalDelay::process(int32_t x) {
  buffer_[index_] = x;
  buffer_[index_ + taps_] = x;
  // Entry index + N - k is the input of k calls ago.
  const int32_t* newest = &buffer_[index_ + taps_];
  int64_t sum = 0;
  for (int k = 0; k < taps_; ++k) {
    sum = WrapAdd64(sum, static_cast<int64_t>(newest[-k]) * coef_[k]);
  }
  index_ = index_ + 1 == taps_ ? 0 : index_ + 1;
  return Low32(sum >> 16);
}

void FractionalDelay::processBlock(const int32_t* in, int32_t* out, int count) {
  if (count <= 0 || taps_ > kFractionalTaps) {
    for (int n = 0; n < count; ++n) out[n] = process(in[n]);
    return;
  }
  // As fir::processBlock: the history and the inputs in time order in a stack
  // buffer, a pass of the kernel per sub-block, then the ring as process()
  // leaves it.
  const int keep = taps_ - 1;
  int32_t x[kFractionalTaps - 1 + kBlockCount];
  // At the start of a call the input of j calls ago sits at index_ + taps_ - j.
  std::memcpy(x, &buffer_[index_ + 1], keep * sizeof(int32_t));
  int m = 0;
  while (count > 0) {
    m = std::min(count, kBlockCount);
    std::memcpy(x + keep, in, m * sizeof(int32_t));  // before out is written: they may alias
    block_(x, coef_.data(), taps_, out, m);
    in += m;
    out += m;
    count -= m;
    if (count > 0) std::memmove(x, x + m, keep * sizeof(int32_t));
  }
  std::memcpy(&buffer_[0], x + m - 1, taps_ * sizeof(int32_t));
  std::memcpy(&buffer_[taps_], x + m - 1, taps_ * sizeof(int32_t));
  index_ = 0;
}

}  // namespace quadrion

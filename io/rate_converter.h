// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Sample-rate conversion of 24-bit words (sample in bits 8 to 31) with
// libsoxr at its very high quality, linear phase: the output is aligned with
// the input, the filter's delay taken out.
#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace quadrion::io {

class RateConverter {
 public:
  RateConverter(double inRate, double outRate, int channels);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Takes `frames` interleaved frames and appends the frames ready so far to `out`.
  void Process(const int32_t* words, int32_t frames, std::vector<int32_t>& out);
  // At the end of the input: appends what the filter still holds. Returns
  // false once nothing is left.
  bool Flush(std::vector<int32_t>& out);
  // Forgets the signal so far, for a new one at the same rates.
  void Clear();

  // The number of output frames `frames` input frames give.
  int64_t OutputFrames(int64_t frames) const;
  // Output samples that had to be clipped at full scale so far.
  int64_t clipped() const { return clipped_; }

 private:
  void Run(const double* in, size_t frames, std::vector<int32_t>& out);

  soxr* soxr_ = nullptr;
  double ratio_;
  int channels_;
  int64_t clipped_ = 0;
  std::vector<double> in_;
  std::vector<double> out_;
};

}  // namespace quadrion::io

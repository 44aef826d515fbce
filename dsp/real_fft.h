// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The spectrum of a block of real samples, through FFTW.
#include <complex>
#include <vector>

namespace quadrion {

class RealFft {
 public:
  explicit RealFft(int size);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  int size() const { return size_; }
  // Fill input() with size() samples, Run, and read bins 0 .. size()/2 of output().
  double* input() { return in_; }
  void Run();
  const std::complex<double>* output() const { return out_; }

 private:
  int size_;
  double* in_;
  std::complex<double>* out_;
  void* plan_;
};

}  // namespace quadrion

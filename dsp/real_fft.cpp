// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/real_fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace quadrion {
namespace {
// FFTW's planner is not thread-safe; running a plan is.
std::mutex plannerLock;
}  // namespace

RealFft::RealFft(int size) : size_(size) {
  std::lock_guard<std::mutex> lock(plannerLock);
  in_ = fftw_alloc_real(static_cast<size_t>(size));
  out_ = reinterpret_cast<std::complex<double>*>(
      fftw_alloc_complex(static_cast<size_t>(size / 2 + 1)));
  if (!in_ || !out_) throw std::bad_alloc();
  // FFTW_ESTIMATE: no timing runs, so the plan (and its results) do not depend on the machine's
  // load.
  plan_ = fftw_plan_dft_r2c_1d(size, in_, reinterpret_cast<fftw_complex*>(out_), FFTW_ESTIMATE);
}

RealFft::~RealFft() {
  std::lock_guard<std::mutex> lock(plannerLock);
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(in_);
  fftw_free(out_);
}

void RealFft::Run() {
  fftw_execute(static_cast<fftw_plan>(plan_));
}

}  // namespace quadrion

// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/separation_meter.h"

#include <algorithm>
#include <cmath>

#include "demod/separation_ratio.h"

namespace quadrion::offline {

void SeparationMeter::Add(const double* sum, const double* diff, int count, const uint8_t* usable) {
  for (int n = 0; n < count; ++n) {
    const double s = sumBand_.Process(sum[n]);
    const double d = diffBand_.Process(diff[n]);
    if (usable != nullptr && !usable[n]) {
      ++leftOut_;
      continue;
    }
    sumPower_ += s * s;
    diffPower_ += d * d;
    ++frames_;
  }
}

std::optional<double> SeparationMeter::Ratio() const {
  if (frames_ == 0 || sumPower_ < kMinSumRms * kMinSumRms * static_cast<double>(frames_)) {
    return std::nullopt;
  }
  return SeparationRatio(std::sqrt(diffPower_), std::sqrt(sumPower_));
}

std::optional<int32_t> SeparationMeter::Position() const {
  const std::optional<double> ratio = Ratio();
  if (!ratio) return std::nullopt;
  return static_cast<int32_t>(std::clamp(std::lround(*ratio), 0L, 100L));
}

}  // namespace quadrion::offline

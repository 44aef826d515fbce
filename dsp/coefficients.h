// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The constant float designs of the demodulator's filters.
#include <array>

namespace quadrion {

inline constexpr int kFirTaps = 51;
inline constexpr int kSectionCoefs = 5;

using FirTable = std::array<float, kFirTaps>;
using SectionTable = std::array<float, kSectionCoefs>;

// The 51-tap tables are symmetric: entry k equals entry 50 - k, and only the
// first 26 are written out.
constexpr FirTable Mirror(const std::array<float, kFirTaps / 2 + 1>& half) {
  FirTable t{};
  for (int k = 0; k <= kFirTaps / 2; ++k) {
    t[k] = half[k];
    t[kFirTaps - 1 - k] = half[k];
  }
  return t;
}

// Band-pass around the 30 kHz carrier (23 to 37 kHz pass band at 96 kHz).
extern const FirTable coefBpf30k;
// Low-pass of the I and Q mixer outputs (8 kHz pass band).
extern const FirTable coefLpfIQ;
// Low-pass of the baseband and the discriminator output (15 kHz pass band).
extern const FirTable coefLpfAudio;
// High-pass at about 50 Hz, in biir order: feedback first, then feed-forward.
extern const SectionTable coefHpf;
// Playback (RIAA) equaliser, in aiir order: feed-forward first, then feedback.
extern const SectionTable coefEq;

}  // namespace quadrion

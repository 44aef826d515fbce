// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The difference signal as a CD-4 record is described to be cut: compressed by
// a sliding-shelf compressor, then frequency modulation below a transition
// frequency and phase modulation above it. The constants are shared by the
// generator of such records and by the chain's blocks that undo them.
//
// The compressor: y = x + k s, where s is x through a first-order high-pass
// whose corner slides up with the level of s itself,
//   corner = kShelfCornerHz * (1 + kShelfSlide * (c / ref)^2),
// c an attack/release envelope of |s| and ref the reference level. At low
// level the corner stays at kShelfCornerHz and the shelf gives its full
// kShelfBoostDb from about 4 kHz; as s grows, the corner moves up and the boost
// falls, about 2:1 between -20 and -35 dB re ref, flat at high level. The two
// constants are fitted to the published single-tone figures of the consumer
// tape system the disc's compander is described as compatible with (within
// about 1.5 dB at 1.3 to 10 kHz, -40 to 0 dB re ref).
//
// Frequency modulation driven through 1 + s tau, tau = 1 / (2 pi f_t), is that
// split; the chain's de-emphasis is its single pole 1 / (1 + s tau).
namespace quadrion {

inline constexpr double kShelfBoostDb = 10.0;
inline constexpr double kShelfCornerHz = 1950.0;
inline constexpr double kShelfSlide = 650.0;
// The envelope counts at most this many times the reference.
inline constexpr double kShelfMaxRatio = 16.0;
inline constexpr double kDefaultAttackMs = 1.0;
inline constexpr double kDefaultReleaseMs = 100.0;
inline constexpr double kDefaultTransitionHz = 800.0;
// The de-emphasis' gain at 0 Hz: a difference signal deviating as much as the
// playback curve's would at 1 kHz comes out about as loud (that curve's gain
// there is 8.5), so the matrix balances near the same separation.
inline constexpr int kTransitionGain = 8;
// The reference level's default, as the peak deviation (Hz) of a tone below the
// transition: with the synthesiser's scale, a full-scale tone on one channel
// of a record balanced at separation 12 (1536 phase units a sample).
inline constexpr double kDefaultReferenceHz = 2250.0;

// k: the shelf's full boost as the gain of its side path.
double ShelfSideGain();
// The side path's corner term t = pi f / rate at low level (the high-pass'
// pole is (1 - t) / (1 + t)).
double ShelfCornerTerm(double rate);
// One-pole envelope weights, 1 - exp(-1 / (rate * ms / 1000)).
double EnvelopeWeight(double ms, double rate);
// The deviation of `hz` in phase units a sample (65536 a turn) at `rate`.
double PhaseUnitsPerSample(double hz, double rate);

}  // namespace quadrion

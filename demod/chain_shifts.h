// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The fixed shifts of the chain's arithmetic, shared by the per-sample chain and
// the block path.
namespace quadrion {

// Most stages hand on the top 16 bits of a 32-bit value, and the high-pass
// outputs go back to the top: x >> kWordShift, x << kWordShift.
inline constexpr int kWordShift = 16;
// Before the high-pass each path keeps 16 bits of its equaliser output by a left
// shift and kWordShift: the difference path bits 2 to 17, the sum path 0 to 15.
inline constexpr int kDiffKeepShift = 14;
inline constexpr int kSumKeepShift = 16;
// The sum term's scaling after its delay.
inline constexpr int kSumTermShift = 5;
// Fraction bits the equalisers keep in their recursions in the chains beyond
// the default one. With whole units alone the difference path's recursion,
// whose pole lies at 0.9967, falls into a limit cycle on an unmodulated carrier
// (18.75 Hz and its odd harmonics with the chain's own tables, 77.5 Hz with the
// wide ones, about -64 dBFS on every output); eight more bits leave it below a
// unit. The sum path's keeps as many, so that the two paths' rounding stays
// alike and cancels in the matrix: it held the separation at 100 Hz near 33 dB.
inline constexpr int kEqFractionBits = 8;

}  // namespace quadrion

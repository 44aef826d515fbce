// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One step of the second-order recursive sections, written once over a word
// type: a scalar 64-bit word here, or a vector whose lanes carry independent
// sections (dsp/section_lanes.h). All sums wrap modulo 2^64; the coefficients
// are 32-bit values, sign-extended. The right shifts are arithmetic (they
// floor).
//
// A word W has the type U of its value and Coef of a coefficient, and
// MakeCoef(c); Mul (the low 64 bits of a product), Mul32 (its low 32 bits,
// sign-extended), Shl32 (the low 32 bits of a left shift, sign-extended), Sra;
// and Settle, an empty statement that the compiler must assume changes its
// value, which keeps a partial sum from being regrouped.
#include <cstdint>

namespace quadrion {

// A plain 64-bit word.
struct ScalarWord {
  using U = uint64_t;
  struct Coef {
    uint64_t c;
  };
  static Coef MakeCoef(int32_t c) { return {static_cast<uint64_t>(int64_t{c})}; }
  static U FromInt(int64_t v) { return static_cast<uint64_t>(v); }
  static int64_t ToInt(U v) { return static_cast<int64_t>(v); }
  // Low 64 bits of y * c.
  static U Mul(U y, Coef c) { return y * c.c; }
  // Low 32 bits of y * c, sign-extended.
  static U Mul32(U y, Coef c) {
    return static_cast<uint64_t>(int64_t{static_cast<int32_t>(static_cast<uint32_t>(y * c.c))});
  }
  // Low 32 bits of y << s, sign-extended.
  static U Shl32(U y, int s) {
    return static_cast<uint64_t>(int64_t{static_cast<int32_t>(static_cast<uint32_t>(y) << s)});
  }
  static U Sra(U v, int s) { return static_cast<uint64_t>(static_cast<int64_t>(v) >> s); }
  static void Settle([[maybe_unused]] U& v) {
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
  }
};

#include "dsp/section_step.inc"

}  // namespace quadrion

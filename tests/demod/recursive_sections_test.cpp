// SPDX-License-Identifier: GPL-2.0-or-later
// The recursive sections against a reference written out here from their
// definitions in plain 64-bit arithmetic, sharing no code with dsp/: the
// per-sample sections (aiir, biir) and the block kernels of every vector level
// share one step (dsp/section_step.h), so comparing them with each other could
// not see a fault in it. Inputs, coefficients and states are drawn so that the
// 32-bit input term, the 64-bit products and sums and the kept 16 bits wrap.
#include "demod/recursive_sections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "demod/demod_bank.h"
#include "dsp/aiir.h"
#include "dsp/biir.h"
#include "dsp/simd_level.h"
#include "half_equivalence.h"

namespace quadrion {
namespace {

// Two's-complement wrapping, modulo 2^64 unless named otherwise.
int64_t Add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t Shl(int64_t a, int s) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) << s);
}
int32_t Low32(int64_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a)));
}
int32_t Shl32(int32_t a, int s) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << s);
}

// Direct form I: y = ((c0 x, in 32 bits) + c1 x1 + c2 x2) << fraction
// + c3 y1 + c4 y2, floored by 2^shift.
struct RefEq {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int shift = 16, fraction = 0;
  int64_t Step(int32_t x, const int32_t* c) {
    const int64_t input =
        static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(c[0]));
    const int64_t ff = Shl(Add(Add(input, Mul(x1, c[1])), Mul(x2, c[2])), fraction);
    const int64_t y = Add(Add(ff, Mul(y1, c[3])), Mul(y2, c[4])) >> shift;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Direct form II: node w = ((x << shift, in 32 bits) + c0 w1 + c1 w2) floored
// by 2^shift, output (c2 w + c3 w1 + c4 w2) floored by 2^shift.
struct RefHp {
  int64_t w1 = 0, w2 = 0;
  int shift = 16;
  int64_t Step(int32_t x, const int32_t* c) {
    const int64_t w = Add(Add(Shl32(x, shift), Mul(w1, c[0])), Mul(w2, c[1])) >> shift;
    const int64_t y = Add(Add(Mul(w, c[2]), Mul(w1, c[3])), Mul(w2, c[4])) >> shift;
    w2 = w1;
    w1 = w;
    return y;
  }
};

int64_t Random64(std::mt19937_64& rng, int bits) {
  return static_cast<int64_t>(rng()) >> (64 - bits);
}

// The per-sample sections, with the chain's coefficients and with any 32-bit
// ones, inputs of 16 or 32 bits, and states from zero to any 64-bit value.
TEST(RecursiveSectionReference, PerSampleSections) {
  const DemodBank bank;
  struct Row {
    const char* name;
    bool chainCoefs;
    int inputBits;
    int stateBits;  // 0: start from rest
    int fraction;
  };
  const Row rows[] = {
      {"chain tables, 16-bit inputs, from rest", true, 16, 0, 0},
      {"chain tables, 32-bit inputs wrap the input term", true, 32, 0, 0},
      {"chain tables, 64-bit states wrap the products", true, 16, 64, 0},
      {"chain tables, fraction bits", true, 16, 48, 8},
      {"any coefficients", false, 32, 64, 8},
  };
  std::mt19937_64 rng(99);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t eqC[5], hpC[5];
    for (int i = 0; i < 5; ++i) {
      eqC[i] = row.chainCoefs ? bank.qEq[i] : static_cast<int32_t>(rng());
      hpC[i] = row.chainCoefs ? bank.qHpf[i] : static_cast<int32_t>(rng());
    }
    aiir eq(16, row.fraction);
    biir hp(16);
    RefEq refEq;
    refEq.fraction = row.fraction;
    RefHp refHp;
    if (row.stateBits > 0) {
      refEq.x1 = Random64(rng, 16);
      refEq.x2 = Random64(rng, 16);
      refEq.y1 = Random64(rng, row.stateBits);
      refEq.y2 = Random64(rng, row.stateBits);
      refHp.w1 = Random64(rng, row.stateBits);
      refHp.w2 = Random64(rng, row.stateBits);
      eq.setState({refEq.x1, refEq.x2, refEq.y1, refEq.y2});
      hp.setState({refHp.w1, refHp.w2});
    }
    for (int n = 0; n < 5000; ++n) {
      const auto x = static_cast<int32_t>(Random64(rng, row.inputBits));
      ASSERT_EQ(eq.process(x, eqC[0], eqC[1], eqC[2], eqC[3], eqC[4]), Low32(refEq.Step(x, eqC)))
          << "step " << n;
      ASSERT_EQ(hp.process(x, hpC[0], hpC[1], hpC[2], hpC[3], hpC[4]), refHp.Step(x, hpC))
          << "step " << n;
    }
  }
}

// One path of a side as the chain runs it: equaliser, its kept 16 bits (keep
// is 14 for the difference path, 16 for the sum path), high-pass, back to the
// top 16 bits.
struct RefPath {
  RefEq eq;
  RefHp hp;
  int keep = 0;
  const int32_t* eqC = nullptr;
  const int32_t* hpC = nullptr;
  int32_t Step(int32_t lowPass) {
    const int32_t e = Low32(eq.Step(lowPass >> 16, eqC));
    const int32_t kept = Shl32(e, keep - eq.fraction) >> 16;
    return Shl32(Low32(hp.Step(kept, hpC)), 16);
  }
};

class RecursiveSectionsAtLevel : public ::testing::TestWithParam<SimdLevel> {};

// The block kernel of the level against the reference, both sides together
// and one at a time, over runs of every remainder the kernels split into; the
// right side keeps fraction bits in its equalisers where the left keeps none.
// Each section runs the table its stage bound: in the last row two of the
// four chains have tables of their own.
TEST_P(RecursiveSectionsAtLevel, MatchReference) {
  const RecursiveSectionsFn sections = RecursiveSectionsAt(GetParam());
  struct Row {
    const char* name;
    int stateBits;  // 0: start from rest
    int lowPassBits;
    bool ownTables = false;
  };
  const Row rows[] = {
      {"from rest, full-scale low-pass outputs", 0, 32},
      {"64-bit states wrap the products", 64, 32},
      {"48-bit states, small inputs", 48, 20},
      {"tables of their own", 64, 32, true},
  };
  std::mt19937_64 tableRng(11);
  int32_t ownEq[5], ownHp[5];
  for (int i = 0; i < 5; ++i) {
    ownEq[i] = static_cast<int32_t>(tableRng());
    ownHp[i] = static_cast<int32_t>(tableRng());
  }
  const int counts[] = {1, 2, 3, 5, 8, 13, 256, 700};
  std::mt19937_64 rng(5);
  for (const Row& row : rows) {
    for (int sideCount = 1; sideCount <= 2; ++sideCount) {
      SCOPED_TRACE(std::string(row.name) + ", sides together: " + std::to_string(sideCount));
      DemodBank bank(ChainOptions{{kSumDelayLength, kSumDelayLength + 0.5}});
      ASSERT_EQ(bank.channel(1).eqDiff.fraction(), 8);
      if (row.ownTables) {
        bank.channel(1).eqDiff = EqualiserStage(ownEq, 8);
        bank.channel(0).hpfSum = HighPassStage(ownHp);
      }
      RefPath ref[2][2];  // side, path (difference, sum)
      for (int s = 0; s < 2; ++s) {
        SideChain& ch = bank.channel(s);
        EqualiserStage* eqs[2] = {&ch.eqDiff, &ch.eqSum};
        HighPassStage* hps[2] = {&ch.hpfDiff, &ch.hpfSum};
        for (int p = 0; p < 2; ++p) {
          RefPath& r = ref[s][p];
          r.keep = p == 0 ? 14 : 16;
          r.eq.fraction = eqs[p]->fraction();
          r.eqC = eqs[p]->table();
          r.hpC = hps[p]->table();
          if (row.stateBits > 0) {
            r.eq.x1 = Random64(rng, 16);
            r.eq.x2 = Random64(rng, 16);
            r.eq.y1 = Random64(rng, row.stateBits);
            r.eq.y2 = Random64(rng, row.stateBits);
            r.hp.w1 = Random64(rng, row.stateBits);
            r.hp.w2 = Random64(rng, row.stateBits);
          }
          eqs[p]->setState({r.eq.x1, r.eq.x2, r.eq.y1, r.eq.y2});
          hps[p]->setState({r.hp.w1, r.hp.w2});
        }
      }
      for (int count : counts) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<int32_t> in[2][2], out[2][2];
        SidePaths paths[2];
        for (int s = 0; s < 2; ++s) {
          for (int p = 0; p < 2; ++p) {
            in[s][p].resize(count);
            out[s][p].assign(count, 0);
            for (auto& v : in[s][p]) v = static_cast<int32_t>(Random64(rng, row.lowPassBits));
          }
          paths[s] = {&bank.channel(s), in[s][0].data(), in[s][1].data(), out[s][0].data(),
                      out[s][1].data()};
        }
        if (sideCount == 2) {
          sections(paths, 2, count);
        } else {
          sections(&paths[0], 1, count);
          sections(&paths[1], 1, count);
        }
        for (int s = 0; s < 2; ++s) {
          for (int p = 0; p < 2; ++p) {
            for (int n = 0; n < count; ++n) {
              ASSERT_EQ(out[s][p][n], ref[s][p].Step(in[s][p][n]))
                  << "side " << s << " path " << p << " frame " << n;
            }
          }
          const SideChain& ch = bank.channel(s);
          const EqualiserStage* eqs[2] = {&ch.eqDiff, &ch.eqSum};
          const HighPassStage* hps[2] = {&ch.hpfDiff, &ch.hpfSum};
          for (int p = 0; p < 2; ++p) {
            const RefPath& r = ref[s][p];
            const aiir::State e = eqs[p]->state();
            const biir::State h = hps[p]->state();
            ASSERT_EQ(e.x1, r.eq.x1);
            ASSERT_EQ(e.x2, r.eq.x2);
            ASSERT_EQ(e.y1, r.eq.y1);
            ASSERT_EQ(e.y2, r.eq.y2);
            ASSERT_EQ(h.w1, r.hp.w1);
            ASSERT_EQ(h.w2, r.hp.w2);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, RecursiveSectionsAtLevel,
                         ::testing::ValuesIn(testing::CpuLevels()),
                         [](const auto& info) { return std::string(SimdLevelName(info.param)); });

}  // namespace
}  // namespace quadrion

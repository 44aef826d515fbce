#pragma once
#include <cstdint>

namespace quadrion {

// Second-order recursive section, direct form II, 64-bit node state.
// Coefficients (Q16) come with every call: c0 and c1 feedback, c2..c4 feed-forward.
class biir {
 public:
  explicit biir(int32_t shift) : shift_(shift) {}

  int64_t process(int32_t x, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
    // x << shift in 32 bits: exact for 16-bit inputs, wraps beyond.
    const int64_t input = static_cast<int32_t>(static_cast<uint32_t>(x) << shift_);
    const uint64_t node = static_cast<uint64_t>(input) +
                          static_cast<uint64_t>(int64_t{c0}) * static_cast<uint64_t>(w1_) +
                          static_cast<uint64_t>(int64_t{c1}) * static_cast<uint64_t>(w2_);
    const int64_t w = static_cast<int64_t>(node) >> shift_;
    const uint64_t out = static_cast<uint64_t>(int64_t{c2}) * static_cast<uint64_t>(w) +
                         static_cast<uint64_t>(int64_t{c3}) * static_cast<uint64_t>(w1_) +
                         static_cast<uint64_t>(int64_t{c4}) * static_cast<uint64_t>(w2_);
    const int64_t y = static_cast<int64_t>(out) >> shift_;
    w2_ = w1_;
    w1_ = w;
    return y;
  }

  // The state, for block versions of process() that carry several sections in
  // the lanes of a vector.
  struct State {
    int64_t w1, w2;
  };
  State state() const { return {w1_, w2_}; }
  void setState(const State& s) {
    w1_ = s.w1;
    w2_ = s.w2;
  }
  int32_t shift() const { return shift_; }

 private:
  int64_t w1_ = 0, w2_ = 0;
  int32_t shift_;
};

}  // namespace quadrion

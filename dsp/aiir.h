#pragma once
#include <cstdint>

namespace quadrion {

// Second-order recursive section, direct form I, 64-bit state.
// Coefficients (Q16) come with every call: c0..c2 feed-forward, c3 and c4 feedback.
class aiir {
 public:
  explicit aiir(int32_t shift) : shift_(shift) {}

  int32_t process(int32_t x, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
    // The input term is a 32-bit product (it wraps for inputs beyond 16 bits);
    // the state terms are 64-bit products that keep their low 64 bits.
    const uint64_t input = static_cast<uint64_t>(static_cast<int64_t>(
        static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(c0))));
    const uint64_t sum = input + static_cast<uint64_t>(x1_) * static_cast<uint64_t>(int64_t{c1}) +
                         static_cast<uint64_t>(x2_) * static_cast<uint64_t>(int64_t{c2}) +
                         static_cast<uint64_t>(y1_) * static_cast<uint64_t>(int64_t{c3}) +
                         static_cast<uint64_t>(y2_) * static_cast<uint64_t>(int64_t{c4});
    const int64_t y = static_cast<int64_t>(sum) >> shift_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<int32_t>(static_cast<uint32_t>(y));
  }

  // The state, for block versions of process() that carry several sections in
  // the lanes of a vector.
  struct State {
    int64_t x1, x2, y1, y2;
  };
  State state() const { return {x1_, x2_, y1_, y2_}; }
  void setState(const State& s) {
    x1_ = s.x1;
    x2_ = s.x2;
    y1_ = s.y1;
    y2_ = s.y2;
  }
  int32_t shift() const { return shift_; }

 private:
  int64_t x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  int32_t shift_;
};

}  // namespace quadrion

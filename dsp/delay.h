// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>

namespace quadrion {

// Fixed delay line: returns the input of `length` calls earlier, 0 before that.
// A length of 0 passes the input straight through.
class delay {
 public:
  explicit delay(int32_t length)
      : buffer_(new int32_t[length > 0 ? length : 1]()), length_(length) {}
  delay(const delay&) = delete;
  delay& operator=(const delay&) = delete;

  int32_t process(int32_t x) {
    if (length_ <= 0) return x;
    const int32_t r = buffer_[index_];
    buffer_[index_] = x;
    index_ = index_ + 1 == length_ ? 0 : index_ + 1;
    return r;
  }

  // Same as calling process() for in[0..count-1]; in and out may be the same array.
  void processBlock(const int32_t* in, int32_t* out, int count) {
    if (length_ <= 0) {
      for (int n = 0; n < count; ++n) out[n] = in[n];
      return;
    }
    // Runs up to the end of the ring, so that the inner loop has no wrap test.
    while (count > 0) {
      const int run = count < length_ - index_ ? count : length_ - index_;
      int32_t* ring = &buffer_[index_];
      for (int i = 0; i < run; ++i) {
        const int32_t r = ring[i];
        ring[i] = in[i];
        out[i] = r;
      }
      index_ = index_ + run == length_ ? 0 : index_ + run;
      in += run;
      out += run;
      count -= run;
    }
  }

  // Back to the state of construction: 0 for the next `length` calls.
  void Reset() {
    std::fill_n(buffer_.get(), length_ > 0 ? length_ : 1, 0);
    index_ = 0;
  }

  int32_t length() const { return length_; }

 private:
  std::unique_ptr<int32_t[]> buffer_;
  int32_t length_;
  int32_t index_ = 0;
};

}  // namespace quadrion

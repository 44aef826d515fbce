#pragma once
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

  int32_t length() const { return length_; }

 private:
  std::unique_ptr<int32_t[]> buffer_;
  int32_t length_;
  int32_t index_ = 0;
};

}  // namespace quadrion

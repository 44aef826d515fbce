// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Decides when the user must hear that the carrier is missing: after a few
// blocks in a row with sound but no carrier (one block could be a pause in the
// carrier's groove), once per run, and for as long as it lasts.
#include <cstdint>

namespace quadrion {

class CarrierWatch {
 public:
  static constexpr int32_t kBlocksInARow = 4;  // one second

  // Takes a block's BlockResult::audioWithoutCarrier; true exactly once per
  // run, at the block that completes the first such row.
  bool Observe(bool audioWithoutCarrier) {
    row_ = audioWithoutCarrier ? row_ + 1 : 0;
    if (row_ < kBlocksInARow || told_) return false;
    told_ = true;
    return true;
  }
  // Whether the carrier is missing right now (a full row and not yet back).
  bool Missing() const { return row_ >= kBlocksInARow; }
  // A new run: warn again when it happens again.
  void Reset() { *this = CarrierWatch{}; }

 private:
  int32_t row_ = 0;
  bool told_ = false;
};

}  // namespace quadrion

// SPDX-License-Identifier: GPL-2.0-or-later
// The calibration's part of the block path: it copies the captured halves and
// swaps in the new chain without allocating or freeing, and the chain it swaps
// in plays on as a chain with those delays from the start would.
#include "app/logic/live_calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace {
// Allocations and frees of a thread while it watches.
thread_local bool watching = false;
std::atomic<int64_t> watchedCalls{0};

void* Allocate(std::size_t n, std::size_t align) {
  if (watching) ++watchedCalls;
  void* p = align > alignof(std::max_align_t)
                ? std::aligned_alloc(align, (n + align - 1) / align * align)
                : std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void Free(void* p) {
  if (watching && p != nullptr) ++watchedCalls;
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
  return Allocate(n, 0);
}
void* operator new[](std::size_t n) {
  return Allocate(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Free(p);
}

namespace quadrion {
namespace {

// Left: tones at 700 Hz and 2.3 kHz; right: 1.1 kHz; a 30 kHz carrier on both,
// frequency-modulated by a 1.7 kHz tone on the left.
std::vector<uint8_t> Capture(int32_t halves) {
  const int64_t frames = int64_t{halves} * kHalfFrames;
  std::vector<uint8_t> out(static_cast<size_t>(frames) * kCaptureFrameBytes);
  for (int64_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    const double w = 2 * M_PI;
    const double left = 0.2 * std::sin(w * 700 * t) + 0.1 * std::sin(w * 2300 * t) +
                        0.08 * std::cos(w * kCarrierHz * t + 0.8 * std::sin(w * 1700 * t));
    const double right = 0.2 * std::sin(w * 1100 * t) + 0.08 * std::cos(w * kCarrierHz * t);
    WriteSample24(static_cast<int32_t>(left * 8388607) * 256, &out[n * kCaptureFrameBytes]);
    WriteSample24(static_cast<int32_t>(right * 8388607) * 256, &out[n * kCaptureFrameBytes + 3]);
  }
  return out;
}

// The largest difference between two four-channel outputs, in 24-bit units.
int32_t WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int32_t worst = 0;
  for (size_t i = 0; i + 3 <= a.size(); i += 3) {
    worst = std::max(worst, std::abs((ReadSample24(&a[i]) >> 8) - (ReadSample24(&b[i]) >> 8)));
  }
  return worst;
}
// Two units of the chain's 16-bit arithmetic.
constexpr int32_t kRoundingUnits = 2 * 256;

TEST(LiveCalibration, BlockPathNeitherAllocatesNorFreesAndTheSwappedChainPlaysAsIfFromTheStart) {
  constexpr int32_t kHalves = 12, kRecordHalves = 3, kHandOverAt = 4;
  const std::vector<uint8_t> capture = Capture(kHalves);
  const ChainOptions calibrated{{50.47, 51.2}, false};
  ControlPositions positions;
  positions.threshold = 10;
  positions.sepL = 12;
  positions.sepR = 13;
  const BlockPorts ports{&positions, nullptr, nullptr, nullptr};

  DemodBank live{ChainOptions{}}, asBefore{ChainOptions{}}, fromTheStart{calibrated};
  LiveCalibration calibration(positions);
  ASSERT_TRUE(calibration.Record(int64_t{kRecordHalves} * kHalfFrames));
  std::vector<uint8_t> out(kHalfFrames * kPlaybackFrameBytes), before(out.size()),
      after(out.size());
  int32_t swappedAt = -1;
  for (int32_t h = 0; h < kHalves; ++h) {
    SCOPED_TRACE(h);
    const uint8_t* half = &capture[static_cast<size_t>(h) * kHalfFrames * kCaptureFrameBytes];
    if (h == kHandOverAt)
      calibration.HandOver(std::make_unique<DemodBank>(calibrated, live), {true, true});
    watching = true;
    calibration.BeforeHalf(live, h & 1, half);
    watching = false;
    ProcessHalf(live, h & 1, half, out.data(), ports);
    if (calibration.TakeOver()) swappedAt = h;
    // The default chain until the swap, bit for bit; from it on the calibrated
    // one as if it had run from the start, but for the rounding that the
    // filters' recursions carry from a different past.
    ProcessHalf(asBefore, h & 1, half, before.data(), ports);
    ProcessHalf(fromTheStart, h & 1, half, after.data(), ports);
    if (swappedAt < 0) {
      EXPECT_TRUE(out == before);
    } else {
      EXPECT_LE(WorstDifference(out, after), kRoundingUnits);
    }
    EXPECT_EQ(calibration.RecordedFrames(), int64_t{std::min(h + 1, kRecordHalves)} * kHalfFrames);
  }
  EXPECT_EQ(swappedAt, kHandOverAt + LiveCalibration::kWarmHalves);
  EXPECT_EQ(watchedCalls.load(), 0);
}

}  // namespace
}  // namespace quadrion

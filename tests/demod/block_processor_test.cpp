// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/block_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "demod/carrier_watch.h"
#include "demod/levels.h"
#include "demod/sample24.h"
#include "dsp/wrap.h"
#include "fm_signal.h"

namespace quadrion {
namespace {

TEST(Levels, LevelIncrementDividesTheMagnitudeBy192000) {
  struct Case {
    int32_t x, level;
  };
  // The quotient is cut toward zero: 2147483647 / 192000 = 11184.8 gives 11184. The magnitude of
  // the smallest int32_t does not fit the type, so that case fails if the value is simply negated
  // in 32 bits.
  for (const Case& c : {Case{0, 0}, Case{191999, 0}, Case{192000, 1}, Case{-192000, 1},
                        Case{-191999, 0}, Case{std::numeric_limits<int32_t>::max(), 11184},
                        Case{std::numeric_limits<int32_t>::min(), 11184}}) {
    EXPECT_EQ(LevelIncrement(c.x), c.level) << c.x;
  }
}

TEST(Levels, IntSqrtIsTheFlooredRoot) {
  struct Case {
    int32_t a, root;
  };
  // Zero and negative inputs give 0. At the top, 46340^2 = 2147395600 still fits below the
  // maximum, while 46341^2 = 2147488281 does not.
  for (const Case& c : {Case{0, 0}, Case{-1, 0}, Case{std::numeric_limits<int32_t>::min(), 0},
                        Case{1, 1}, Case{3, 1}, Case{4, 2}, Case{100, 10}, Case{900, 30},
                        Case{std::numeric_limits<int32_t>::max(), 46340}}) {
    EXPECT_EQ(IntSqrt(c.a), c.root) << c.a;
  }
  // Grows by about half each time (1, 2, 4, 7, 11 and so on) to cover the whole range in few
  // steps. The arithmetic is 64-bit because a * 3 and (r + 1)^2 can pass the int32_t range.
  for (int64_t a = 1; a < std::numeric_limits<int32_t>::max(); a = a * 3 / 2 + 1) {
    const auto r = static_cast<int64_t>(IntSqrt(static_cast<int32_t>(a)));
    ASSERT_TRUE(r * r <= a && (r + 1) * (r + 1) > a) << a;
  }
}

// Pins the rounding of the conversions made at a block's end. The first two lines mark the exact
// input where the gauge leaves 0. 172800000 is 48000 powers of 3600, and a third of the amplitude
// 60 is 20. 1000 / 30 is cut to 33, and a zero divisor gives no position rather than a number.
TEST(Levels, BlockEndArithmetic) {
  EXPECT_EQ(GaugeLevel(429489), 0);
  EXPECT_EQ(GaugeLevel(429490), 1);
  EXPECT_EQ(GaugeLevel(42949000), 100);
  EXPECT_EQ(ThresholdPosition(172800000), 20);  // every power 3600: amplitude 60
  EXPECT_EQ(ThresholdPosition(0), 0);
  EXPECT_EQ(SeparationPosition(1000, 30), 33);
  EXPECT_EQ(SeparationPosition(1000, 0), std::nullopt);
}

// Collects what a block hands on.
struct Recorder : BlockResultSink, LogRecordSink {
  std::vector<BlockResult> results;
  std::vector<LogRecord> records;
  std::function<void(size_t)> onRecord;
  void BlockFinished(const BlockResult& r) override { results.push_back(r); }
  void WriteRecord(const LogRecord& r) override {
    records.push_back(r);
    // Runs after the record is stored, so the count passed includes it. Tests that set no hook
    // skip this.
    if (onRecord) onRecord(records.size());
  }
};

class BlockProcessorTest : public ::testing::Test {
 protected:
  // Processes one half with the fixture's bank, whose filter state and requests carry over to the
  // next call. The playback buffer is refilled first, so it holds the output of the latest call
  // alone, and bytes left unwritten show up as 0xAA.
  BlockResult Run(const std::vector<uint8_t>& capture, int k = 0) {
    playback.assign(kHalfFrames * kPlaybackFrameBytes, 0xAA);
    return ProcessHalf(bank, k, capture.data(), playback.data(), ports);
  }
  // Passing kHalfFrames as `start` asks for the frames that follow the first half, so that two
  // calls form one continuous signal.
  std::vector<uint8_t> Carrier(int64_t start = 0) {
    // Left: a loud carrier with deviation; right: a quieter one with no audio.
    testing::SideSignal left{0.05, 8000.0, 1000.0, 0.1, 440.0};
    testing::SideSignal right{0.02, 3000.0, 700.0, 0.0, 440.0};
    return testing::MakeCapture(left, right, kHalfFrames, start);
  }

  DemodBank bank;
  ControlPositions positions;
  Recorder recorder;
  // The ports point at the members above, so a test can change a position or set a hook at any
  // time without wiring them again. The one recorder takes both results and log records.
  BlockPorts ports{&positions, &recorder, &recorder};
  std::vector<uint8_t> playback;
};

TEST_F(BlockProcessorTest, SilenceGivesSilenceAndAThresholdOfZero) {
  bank.auto30k = true;
  bank.autoSepL = true;
  const BlockResult r = Run(std::vector<uint8_t>(kHalfFrames * kCaptureFrameBytes, 0));
  // The buffer was filled with 0xAA, so this also shows that every byte was written.
  EXPECT_EQ(playback, std::vector<uint8_t>(playback.size(), 0));
  EXPECT_EQ(r.gaugeLevels, (std::array<int32_t, 4>{}));
  EXPECT_FALSE(r.carrierSeen);
  // The lamp state is optional: here it has to be present and off, unlike the missing value that a
  // switched-off gate gives.
  EXPECT_EQ(r.lampState, false);
  EXPECT_EQ(r.thresholdPosition, 0);
  EXPECT_EQ(r.sepLPosition, std::nullopt);  // no sum level: position left alone
  EXPECT_FALSE(bank.autoSepL);              // but the request is consumed
  ASSERT_EQ(recorder.results.size(), 1u);
}

TEST_F(BlockProcessorTest, CarrierIsSeenAndMeasured) {
  positions.sepL = 3;
  bank.auto30k = true;
  bank.autoSepL = true;
  bank.autoSepR = true;
  Run(Carrier());
  // Half 1 continues the signal of half 0 with the same bank, so its filters have settled by now.
  const BlockResult r = Run(Carrier(kHalfFrames), 1);
  EXPECT_EQ(r.lampState, true);
  // The threshold is a third of the rms carrier amplitude (in I >> 16 units) of
  // the first block; the second block holds no request any more.
  ASSERT_TRUE(recorder.results[0].thresholdPosition.has_value());
  // The position is worked out again from the power sum reported in the same result, which ties
  // the two fields together.
  EXPECT_EQ(*recorder.results[0].thresholdPosition,
            ThresholdPosition(recorder.results[0].powerSum));
  EXPECT_GT(*recorder.results[0].thresholdPosition, 0);
  EXPECT_FALSE(r.thresholdPosition.has_value());
  // Separation = mean |diffTerm| / mean |sumTerm| of each side.
  const BlockResult& first = recorder.results[0];
  // The left side must have a position. The right side may lack one, but only when its sum level
  // is 0 and there is nothing to divide by.
  ASSERT_TRUE(first.sepLPosition && first.sepRPosition.has_value() == (first.sumLevel[1] != 0));
  EXPECT_EQ(*first.sepLPosition, first.diffLevel[0] / first.sumLevel[0]);
  EXPECT_GT(first.diffLevel[0], 0);
  EXPECT_GT(r.gaugeLevels[0] + r.gaugeLevels[1], 0);
  // Output bytes: front = sep * sum + diff, rear = sep * sum - diff, with sum and
  // diff from the log of a twin bank fed the same halves; the log stays off here.
  ASSERT_EQ(recorder.records.size(), 0u);
  // The twin has to process both halves from the start, because the second half's output depends
  // on the filter state the first one leaves. It reads the same positions, so the same separation
  // applies.
  DemodBank twin;
  twin.logEnabled = true;
  Recorder twinLog;
  const BlockPorts twinPorts{&positions, nullptr, &twinLog};
  std::vector<uint8_t> twinOut(playback.size());
  ProcessHalf(twin, 0, Carrier().data(), twinOut.data(), twinPorts);
  ProcessHalf(twin, 1, Carrier(kHalfFrames).data(), twinOut.data(), twinPorts);
  ASSERT_EQ(twinLog.records.size(), 2u * kHalfFrames);
  for (int32_t n = 0; n < kHalfFrames; ++n) {
    // Skips the first half's records, since `playback` holds only the second half by now.
    const LogRecord& rec = twinLog.records[kHalfFrames + n];
    uint8_t front[3], rear[3];
    WriteSample24(WrapAdd(rec.scaledSum, rec.diffTerm), front);
    WriteSample24(WrapSub(rec.scaledSum, rec.diffTerm), rear);
    ASSERT_EQ(0, std::memcmp(front, &playback[n * kPlaybackFrameBytes], 3)) << n;
    // Within a frame the left front sample starts at byte 0 and the left rear one at byte 6.
    ASSERT_EQ(0, std::memcmp(rear, &playback[n * kPlaybackFrameBytes + 6], 3)) << n;
  }
  // Covers the right side too, and shows that neither logging nor the served requests change the
  // output.
  EXPECT_EQ(playback, twinOut);
}

TEST_F(BlockProcessorTest, SoundWithoutCarrierIsMarked) {
  struct Case {
    const char* name;
    testing::SideSignal left, right;
    // A left shift: 6 multiplies by 64, which lifts an amplitude of 0.01 to 0.64 of full scale
    // without wrapping.
    int32_t preGain;
    bool marked;
  };
  const Case cases[] = {
      {"music with its carrier",
       {0.2, 4000, 1000, 0.3, 440},
       {0.15, 2500, 700, 0.2, 300},
       0,
       false},
      {"a carrier 36 dB under the music",
       {0.005, 4000, 1000, 0.3, 440},
       {0.005, 2500, 700, 0.2, 300},
       0,
       false},
      {"a carrier 40 dB under tones at -10 dBFS",
       {0.003, 4000, 1000, 0.3, 1000},
       {0.003, 2500, 700, 0.3, 3000},
       0,
       false},
      {"music alone", {0, 0, 1000, 0.3, 440}, {0, 0, 700, 0.2, 300}, 0, true},
      {"tones at -10 dBFS alone", {0, 0, 1000, 0.3, 1000}, {0, 0, 700, 0.3, 3000}, 0, true},
      {"tones at -40 dBFS alone", {0, 0, 1000, 0.01, 1000}, {0, 0, 700, 0.01, 3000}, 0, true},
      {"quiet music alone, raised by the pre-gain",
       {0, 0, 1000, 0.01, 440},
       {0, 0, 700, 0.01, 300},
       6,
       true},
      {"music near -60 dBFS: too quiet to tell",
       {0, 0, 1000, 0.001, 440},
       {0, 0, 700, 0.001, 300},
       0,
       false},
      {"silence", {}, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bank for each case, so that no filter state leaks from the previous one.
    DemodBank fresh;
    positions.preGain = c.preGain;
    std::vector<uint8_t> out(kHalfFrames * kPlaybackFrameBytes);
    const std::vector<uint8_t> first = testing::MakeCapture(c.left, c.right, kHalfFrames);
    ProcessHalf(fresh, 0, first.data(), out.data(), ports);  // the filters settle
    const std::vector<uint8_t> second =
        testing::MakeCapture(c.left, c.right, kHalfFrames, kHalfFrames);
    const BlockResult r = ProcessHalf(fresh, 1, second.data(), out.data(), ports);
    EXPECT_EQ(r.audioWithoutCarrier, c.marked)
        << "input power " << r.inputPower << ", carrier power " << r.powerSum;
    // The flag has to agree with the free function applied to the powers reported in the same
    // result.
    EXPECT_EQ(r.audioWithoutCarrier, AudioWithoutCarrier(r.inputPower, r.powerSum, kHalfFrames));
  }
}

TEST(CarrierWatch, TellsOncePerRunAfterAFullRow) {
  CarrierWatch watch;
  // A row broken one block short, then a full one, then more of it.
  const bool blocks[] = {true, true, true, false, true, true, true};
  // The fourth block restarts the count. Were it merely skipped, the fifth would be the fourth
  // marked one and would already tell.
  for (bool b : blocks) EXPECT_FALSE(watch.Observe(b));
  EXPECT_FALSE(watch.Missing());
  EXPECT_TRUE(watch.Observe(true));
  // Observe() answers true once, at the moment the row is full, while Missing() stays true until a
  // block with a carrier arrives.
  EXPECT_TRUE(watch.Missing());
  EXPECT_FALSE(watch.Observe(true));
  EXPECT_FALSE(watch.Observe(false));  // the carrier is back
  EXPECT_FALSE(watch.Missing());
  // Another full row stays quiet because this run has already told; only Reset() allows it again.
  for (int i = 0; i < CarrierWatch::kBlocksInARow; ++i) EXPECT_FALSE(watch.Observe(true));
  watch.Reset();  // a new run tells again
  for (int i = 1; i < CarrierWatch::kBlocksInARow; ++i) EXPECT_FALSE(watch.Observe(true));
  EXPECT_TRUE(watch.Observe(true));
}

TEST_F(BlockProcessorTest, LogRecordsMatchTheLeftOutputs) {
  positions.sepL = 7;
  bank.logEnabled = true;
  Run(Carrier());
  ASSERT_EQ(recorder.records.size(), static_cast<size_t>(kHalfFrames));
  // 97 has no factor in common with the oscillator's period of 16 frames, so the frames checked
  // fall on all of its phases.
  for (int32_t n = 0; n < kHalfFrames; n += 97) {
    const LogRecord& rec = recorder.records[n];
    uint8_t front[3], rear[3];
    // The sum is formed in unsigned arithmetic, where overflow wraps; in int32_t it would be
    // undefined.
    WriteSample24(static_cast<int32_t>(static_cast<uint32_t>(rec.scaledSum) + rec.diffTerm), front);
    WriteSample24(static_cast<int32_t>(static_cast<uint32_t>(rec.scaledSum) - rec.diffTerm), rear);
    ASSERT_EQ(0, std::memcmp(front, &playback[n * 12], 3)) << n;
    ASSERT_EQ(0, std::memcmp(rear, &playback[n * 12 + 6], 3)) << n;
  }
}

TEST_F(BlockProcessorTest, RequestsRaisedDuringABlockAreServedAtTheRightEnd) {
  // Raise both requests in the middle of the first block (from the log sink,
  // which runs on the processing thread between frames).
  bank.logEnabled = true;
  recorder.onRecord = [&](size_t count) {
    // The recorder's count runs on across blocks, so this holds exactly once.
    if (count == 1000) {
      bank.autoSepL = true;
      bank.auto30k = true;
    }
  };
  Run(Carrier());
  bank.logEnabled = false;
  Run(Carrier(kHalfFrames), 1);
  ASSERT_EQ(recorder.results.size(), 2u);
  // A threshold request raised in mid-block still counts at that block's end, whereas a separation
  // request waits for the end of the following block.
  EXPECT_TRUE(recorder.results[0].thresholdPosition.has_value());  // same block
  EXPECT_FALSE(recorder.results[0].sepLPosition.has_value());
  EXPECT_TRUE(recorder.results[1].sepLPosition.has_value());  // next block
  EXPECT_FALSE(recorder.results[1].thresholdPosition.has_value());
}

TEST_F(BlockProcessorTest, GateOffLeavesTheLampAndTheDifferenceDiesAway) {
  Run(Carrier());
  bank.carrierGate = false;
  BlockResult r;
  // `half & 1` alternates between the two halves (1, 0, 1, 0) while the start frame keeps growing,
  // so the signal goes on unbroken from the first Run().
  for (int half = 1; half < 5; ++half) r = Run(Carrier(half * int64_t{kHalfFrames}), half & 1);
  // With the gate off there is no lamp state at all, rather than a lamp that is off.
  EXPECT_FALSE(r.lampState.has_value());
  EXPECT_FALSE(r.carrierSeen);
  // Front and rear of each side agree once the difference path has decayed.
  for (int32_t n = kHalfFrames / 2; n < kHalfFrames; ++n) {
    for (int ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(0, std::memcmp(&playback[n * 12 + ch * 3], &playback[n * 12 + 6 + ch * 3], 3))
          << "frame " << n << " side " << ch;
    }
  }
}

TEST_F(BlockProcessorTest, AShortTailHalfWritesOnlyItsFrames) {
  const auto capture = Carrier();
  playback.assign(kHalfFrames * kPlaybackFrameBytes, 0xAA);
  // The last argument limits the work to 1000 frames, so the first byte of frame 1000 and the end
  // of the buffer must keep their fill value.
  ProcessHalf(bank, 0, capture.data(), playback.data(), ports, 1000);
  EXPECT_EQ(playback[1000 * 12], 0xAA);
  EXPECT_EQ(playback.back(), 0xAA);
}

}  // namespace
}  // namespace quadrion

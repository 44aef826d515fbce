// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/stream_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/device_catalogue.h"
#include "tests/demod/fm_signal.h"
#include "tests/support/sim_sound_system.h"

namespace quadrion {
namespace {

using Calls = std::vector<std::string>;

// Stands in for the window and the block sink at once and records what the stream tells it.
// Callbacks can come from the worker while the test reads, so every access to the records takes
// the mutex, and the readers return copies that stay fixed while an assertion looks at them.
class FakeHost : public StreamHost, public BlockResultSink {
 public:
  void ShowRunning(bool r) override {
    std::lock_guard lock(mutex);
    shown.push_back(r);
  }
  void SetCarrierLamp(bool seen) override {
    std::lock_guard lock(mutex);
    lamps.push_back(seen);
  }
  uintptr_t WindowHandle() const override { return 0x5150; }
  void BlockFinished(const BlockResult& r) override {
    std::lock_guard lock(mutex);
    ++blocks;
    if (blocks == 1) first = r;
  }
  void StreamFailed(const std::string& why) override {
    std::lock_guard lock(mutex);
    failures.push_back(why);
  }
  void StreamGap(int64_t millis) override {
    std::lock_guard lock(mutex);
    gaps.push_back(millis);
  }
  std::vector<std::string> Failures() {
    std::lock_guard lock(mutex);
    return failures;
  }
  std::vector<int64_t> Gaps() {
    std::lock_guard lock(mutex);
    return gaps;
  }
  std::vector<bool> Shown() {
    std::lock_guard lock(mutex);
    return shown;
  }
  std::vector<bool> Lamps() {
    std::lock_guard lock(mutex);
    return lamps;
  }
  int Blocks() {
    std::lock_guard lock(mutex);
    return blocks;
  }
  BlockResult First() {
    std::lock_guard lock(mutex);
    return first;
  }

 private:
  std::mutex mutex;
  std::vector<bool> shown;
  std::vector<bool> lamps;
  std::vector<std::string> failures;
  std::vector<int64_t> gaps;
  int blocks = 0;
  BlockResult first;
};

DeviceGuid Guid(uint8_t tag) {
  DeviceGuid g;
  g.bytes[3] = tag;
  return g;
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.AddCaptureDevice(Guid(1), "Line In");
    sim.AddPlaybackDevice(Guid(2), "Speakers");
    // The stream takes its devices from these two globals, not from StreamSetup, so they are set
    // before any start.
    recDevGuid = Guid(1);
    playDevGuid = Guid(2);
    StreamSetup s;
    s.sound = &sim;
    s.bank = &bank;
    s.ports.results = &host;
    s.host = &host;
    s.stopPause = std::chrono::milliseconds(0);
    ConfigureStream(s);
  }
  void TearDown() override {
    // Stop first: the worker may still be using sim, bank and host. The empty setup then drops the
    // stream's pointers to them before the fixture's members are destroyed.
    SetRunning(false);
    ConfigureStream({});
  }

  // Exact counts catch a leaked second object as well as a missing one.
  void ExpectHeld(int capDev, int capBuf, int playDev, int playBuf) {
    EXPECT_EQ(sim.CaptureDevicesHeld(), capDev);
    EXPECT_EQ(sim.CaptureBuffersHeld(), capBuf);
    EXPECT_EQ(sim.PlaybackDevicesHeld(), playDev);
    EXPECT_EQ(sim.PlaybackBuffersHeld(), playBuf);
  }

  SimSoundSystem sim;
  DemodBank bank;
  FakeHost host;
};

// The whole start in order. The notification positions are set before capture starts, and Play
// comes before CaptureStart, so playback is already going when the first half is captured.
const Calls kStartCalls = {"CaptureCreate",
                           "CreateCaptureBuffer",
                           "CaptureGetCaps",
                           "QueryNotify",
                           "SetNotificationPositions",
                           "PlaybackCreate",
                           "SetCooperativeLevel",
                           "CreateSoundBuffer",
                           "PlaybackGetCaps",
                           "Play",
                           "CaptureStart"};

TEST_F(StreamTest, StartsInOrderAndAnImmediateStopServesHalfZeroAndReleasesAll) {
  // Non-zero phases beforehand, so the zeros checked below can only come from the start resetting
  // the bank.
  bank.channel(0).prevPhase = 1234;
  bank.channel(1).prevPhase = -77;
  EXPECT_TRUE(SetRunning(true));
  EXPECT_TRUE(running);
  EXPECT_EQ(sim.Calls(), kStartCalls);
  EXPECT_EQ(bank.channel(0).prevPhase, 0);
  EXPECT_EQ(bank.channel(1).prevPhase, 0);
  EXPECT_EQ(sim.LastCaptureGuid(), Guid(1));
  EXPECT_EQ(sim.LastPlaybackGuid(), Guid(2));
  // Each notification sits on the last byte of a half: 288000 / 2 - 1 = 143999 and 288000 - 1 =
  // 287999.
  EXPECT_EQ(sim.NotificationOffsets(), (std::vector<uint32_t>{143999, 287999}));
  EXPECT_EQ(sim.CooperativeWindow(), 0x5150u);
  EXPECT_EQ(sim.CooperativeLevel(), 2u);
  EXPECT_EQ(sim.LastCaptureDesc().bufferBytes, 288000u);
  EXPECT_EQ(sim.LastCaptureDesc().flags, 0u);
  // Both buffers last equally long: 288000 / 576000 and 576000 / 1152000 are each half a second,
  // so a playback half takes as long as a capture half.
  EXPECT_EQ(sim.LastPlaybackDesc().bufferBytes, 576000u);
  EXPECT_EQ(sim.LastPlaybackDesc().flags, 0x81C0u);
  const SoundFormat rec = sim.LastCaptureFormat();
  EXPECT_EQ(rec.formatTag, 1);
  EXPECT_EQ(rec.avgBytesPerSec, 576000u);
  const SoundFormat play = sim.LastPlaybackFormat();
  EXPECT_EQ(play.formatTag, 0xFFFE);
  EXPECT_EQ(play.avgBytesPerSec, 1152000u);
  EXPECT_EQ(play.cbSize, 22);
  EXPECT_EQ(play.channelMask, 0x33u);
  EXPECT_TRUE(sim.CaptureRunning());
  EXPECT_TRUE(sim.PlaybackPlaying());
  ExpectHeld(1, 1, 1, 1);

  // Let the worker reach its wait; a stop before that would find it leaving at
  // its first check instead.
  for (int i = 0; i < 1000 && EventWaiters() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The loop above gives up after 1000 waits of 5 ms, about 5 s; the assertion then ends the test
  // rather than let it check a stop order that would not hold.
  ASSERT_EQ(EventWaiters(), 1);
  sim.ClearCalls();
  EXPECT_FALSE(SetRunning(false));  // before any notification
  EXPECT_FALSE(running);
  // The lock and unlock pairs are the worker serving half zero on its way out. They come before
  // the first release, so the buffers still exist while it uses them.
  const Calls stopCalls = {"CaptureStop",          "CaptureLock",    "PlaybackLock",
                           "CaptureUnlock",        "PlaybackUnlock", "CaptureBufferRelease",
                           "CaptureDeviceRelease", "PlaybackStop",   "PlaybackBufferRelease",
                           "PlaybackDeviceRelease"};
  EXPECT_EQ(sim.Calls(), stopCalls);
  ExpectHeld(0, 0, 0, 0);
  EXPECT_EQ(host.Blocks(), 1);
  EXPECT_EQ(host.Lamps(), std::vector<bool>{false});
  EXPECT_EQ(host.Shown(), (std::vector<bool>{true, false}));

  // A stop while stopped finds nothing to release.
  sim.ClearCalls();
  EXPECT_FALSE(SetRunning(false));
  EXPECT_TRUE(sim.Calls().empty());
  EXPECT_EQ(host.Shown().back(), false);
}

TEST_F(StreamTest, AFailedStepEndsTheStartHoldingWhatWasMadeUntilTheNextStopOrStart) {
  struct Case {
    SimCall call;
    // Objects still held after the failed start, in ExpectHeld's order. The call that fails adds
    // nothing itself: CreateCaptureBuffer leaves 1, 0, 0, 0 because only the capture device was
    // made before it.
    int capDev, capBuf, playDev, playBuf;
  };
  const Case cases[] = {
      {SimCall::CaptureCreate, 0, 0, 0, 0},       {SimCall::CreateCaptureBuffer, 1, 0, 0, 0},
      {SimCall::QueryNotify, 1, 1, 0, 0},         {SimCall::PlaybackCreate, 1, 1, 0, 0},
      {SimCall::SetCooperativeLevel, 1, 1, 1, 0}, {SimCall::CreateSoundBuffer, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // The failure stays armed until Fail(c.call, false), so both failing starts below meet it.
    sim.Fail(c.call);
    EXPECT_FALSE(SetRunning(true));
    EXPECT_FALSE(running);
    EXPECT_EQ(host.Shown().back(), false);
    ExpectHeld(c.capDev, c.capBuf, c.playDev, c.playBuf);
    const Calls calls = sim.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Play"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CaptureStart"), 0);

    EXPECT_FALSE(SetRunning(false));  // a stop releases the subset
    ExpectHeld(0, 0, 0, 0);

    EXPECT_FALSE(SetRunning(true));  // fails again, then a good start releases it first
    sim.Fail(c.call, false);
    EXPECT_TRUE(SetRunning(true));
    // Had the good start not released the leftovers, a count would be above one, such as two
    // capture devices after a failed CreateCaptureBuffer.
    ExpectHeld(1, 1, 1, 1);
    EXPECT_FALSE(SetRunning(false));
    ExpectHeld(0, 0, 0, 0);
    // Otherwise Play and CaptureStart from this good run would be counted in the next case.
    sim.ClearCalls();
  }
  // Only the runs that started had a worker to switch the lamp off.
  EXPECT_EQ(host.Lamps().size(), std::size(cases));
}

TEST_F(StreamTest, SizeReportsAndLocksThatFailAreTolerated) {
  // The notifications follow the size the buffer reports, not the size asked for: 240000 / 2 - 1 =
  // 119999.
  sim.SetReportedCaptureBytes(240000);
  ASSERT_TRUE(SetRunning(true));
  EXPECT_EQ(sim.NotificationOffsets(), (std::vector<uint32_t>{119999, 239999}));
  SetRunning(false);

  // A failed report keeps the earlier size; a failed playback report is ignored.
  sim.SetReportedCaptureBytes(0);
  // With the report failing, neither the zero now set nor the 288000 asked for is used; the 240000
  // from the previous run carries over into this one.
  sim.Fail(SimCall::CaptureGetCaps);
  sim.Fail(SimCall::PlaybackGetCaps);
  ASSERT_TRUE(SetRunning(true));
  EXPECT_EQ(sim.NotificationOffsets(), (std::vector<uint32_t>{119999, 239999}));
  SetRunning(false);

  // A half whose capture lock fails is skipped; the playback half is unlocked
  // and the stream goes on.
  sim.Fail(SimCall::CaptureLock);
  const StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  const int64_t unlocks = sim.PlaybackUnlocks();
  const int blocks = host.Blocks();
  sim.Advance(20000);  // frames: past the first notification at byte 119999
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
  EXPECT_EQ(host.Blocks(), blocks);
  EXPECT_EQ(StreamStatistics().halvesSkipped, before.halvesSkipped + 1);
  EXPECT_TRUE(running);
  sim.Fail(SimCall::CaptureLock, false);
  // Another 20000 frames of 6 bytes bring capture to byte 240000, past the second notification at
  // 239999.
  sim.Advance(20000);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 2));
  EXPECT_EQ(host.Blocks(), blocks + 1);
}

TEST_F(StreamTest, EachHalfIsPlayedOneBufferLaterAsTheOfflinePathGivesIt) {
  const testing::SideSignal left{0.2, 4000.0, 1000.0, 0.3, 440.0};
  const testing::SideSignal right{0.15, 2500.0, 700.0, 0.2, 300.0};
  const std::vector<uint8_t> input = testing::MakeCapture(left, right, 4 * kHalfFrames);
  sim.SetCaptureData(input);

  ASSERT_TRUE(SetRunning(true));
  sim.AdvanceHalves(1);
  // Waiting for the unlock after each advance means the worker has written its half before
  // playback moves on to it.
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(1));
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(2));
  sim.AdvanceHalves(2);  // both notifications at once: half 0 must come first
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(4));
  sim.AdvanceHalves(2);
  // The worker takes the last advance's halves too before the stream stops.
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(6));
  const std::vector<uint8_t> played = sim.Played();
  SetRunning(false);
  EXPECT_EQ(sim.PlayedWhileLocked(), 0);

  // A fresh bank, like the one a start has just reset, takes the halves in capture order, so that
  // what carries over from one half to the next is the same.
  DemodBank offline;
  std::vector<uint8_t> expected(6 * kPlaybackHalfBytes, 0);  // first pass: as created
  for (int h = 0; h < 4; ++h) {
    // Half h lands at h + 2: capture half 0 is written to playback half 0 while playback is in
    // half 1, and is heard on the next pass. Input half 3 thus gives output half 5, the last one
    // compared.
    ProcessHalf(offline, h % 2, &input[h * kCaptureHalfBytes],
                &expected[(h + 2) * kPlaybackHalfBytes], {});
  }
  ASSERT_EQ(played.size(), expected.size());
  for (int h = 0; h < 6; ++h) {
    SCOPED_TRACE(h);
    EXPECT_TRUE(std::equal(played.begin() + h * kPlaybackHalfBytes,
                           played.begin() + (h + 1) * kPlaybackHalfBytes,
                           expected.begin() + h * kPlaybackHalfBytes));
  }
  EXPECT_GE(host.Blocks(), 5);  // and halves of the last advance
}

// Another decoder in the chain's place: it demodulates every half, and the
// window's requests and lamp are served from what it measured.
TEST_F(StreamTest, AnotherDecoderTakesTheHalvesAndTheWindowsRequestsAreServedFromIt) {
  // Ignores the input and returns fixed levels, so the results checked at the end can be traced to
  // this decoder. The 0x5A fill tells its output from the untouched buffer.
  struct Constant : HalfDecoder {
    HalfResult Decode(const HalfBuffers& buffers, int32_t frames, const BlockSettings& settings,
                      LogRecordSink*) override {
      std::fill_n(buffers.playback, static_cast<size_t>(frames) * kPlaybackFrameBytes, 0x5A);
      seen = settings;
      HalfResult r;
      r.carrierSeen = true;
      // Left has both levels, so its separation is 1000 / 30 = 33 in whole numbers. Right has a
      // sum of 0, which cannot be divided by, and so yields no position.
      r.sumLevel = {30, 0};
      r.diffLevel = {1000, 0};
      r.gaugeLevels = {1, 2, 3, 4};
      return r;
    }
    void Reset() override {}
    BlockSettings seen;  // the worker's, read once it has stopped
  } decoder;
  ControlPositions positions;
  positions.threshold = 7;
  positions.sepR = 9;
  StreamSetup s;
  s.sound = &sim;
  s.bank = &bank;
  s.decoder = &decoder;
  s.ports = {&positions, &host, nullptr};
  s.host = &host;
  s.stopPause = std::chrono::milliseconds(0);
  ConfigureStream(s);
  // Both are asked for before the start, so the first block already answers them; that is why
  // First() is looked at below.
  bank.autoSepL = true;
  bank.autoSepR = true;

  ASSERT_TRUE(SetRunning(true));
  for (int h = 1; h <= 3; ++h) {
    sim.AdvanceHalves(1);
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(h));
  }
  const std::vector<uint8_t> played = sim.Played();
  // Once this returns the worker is gone, so decoder.seen can be read without a lock, and decoder
  // and positions, which are locals of this test, can go out of scope.
  SetRunning(false);
  // The first half it wrote is played one buffer later.
  ASSERT_EQ(played.size(), 3 * kPlaybackHalfBytes);
  EXPECT_TRUE(std::all_of(played.begin() + 2 * kPlaybackHalfBytes, played.end(),
                          [](uint8_t b) { return b == 0x5A; }));
  EXPECT_EQ(decoder.seen.threshold, 7);
  EXPECT_EQ(decoder.seen.sepR, 9);
  const BlockResult r = host.First();
  EXPECT_EQ(r.gaugeLevels, (std::array<int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(r.sepLPosition, 33);            // 1000 / 30
  EXPECT_EQ(r.sepRPosition, std::nullopt);  // no sum signal: the position stays
  EXPECT_EQ(r.lampState, true);
}

TEST_F(StreamTest, ManyStartStopCyclesAgainstARunningClock) {
  sim.SetCaptureSource([](int64_t first, int32_t frames, uint8_t* out) {
    for (int32_t i = 0; i < frames * 6; ++i) out[i] = static_cast<uint8_t>((first * 6 + i) * 37);
  });
  // A half is 24000 frames, 250 ms at 96000 frames a second; at 40 times that speed it lasts 6.25
  // ms.
  sim.StartClock(4800, 40.0);  // a half every ~6 ms
  // A fixed seed repeats the same pauses on every run. They range from 0 to 39 ms, so a stop may
  // come before the first half or after about six.
  std::mt19937 rng(7);
  constexpr int kCycles = 25;
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_TRUE(SetRunning(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
    ASSERT_FALSE(SetRunning(false));
    ExpectHeld(0, 0, 0, 0);
  }
  sim.StopClock();
  EXPECT_EQ(host.Lamps().size(), static_cast<size_t>(kCycles));
}

TEST_F(StreamTest, AStartWithoutSoundSystemFailsCleanly) {
  ConfigureStream({});
  EXPECT_FALSE(SetRunning(true));
  EXPECT_EQ(host.Shown().size(), 0u);  // no host configured either
  EXPECT_FALSE(running);
}

}  // namespace
}  // namespace quadrion

namespace quadrion {
namespace {

// Checks the split of work: the worker reports the loss and leaves but keeps running set, and
// StopFailedStream, meant for the UI thread, releases the devices and clears it.
TEST_F(StreamTest, ADeviceLostMidStreamEndsTheWorkerAndTheUiThreadStopsTheStream) {
  for (const bool captureLost : {true, false}) {
    SCOPED_TRACE(captureLost ? "capture" : "playback");
    const size_t failuresBefore = host.Failures().size();
    const size_t lampsBefore = host.Lamps().size();
    ASSERT_TRUE(SetRunning(true));
    const int64_t unlocks = sim.PlaybackUnlocks();
    sim.AdvanceHalves(1);
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
    EXPECT_EQ(host.Failures().size(), failuresBefore);

    if (captureLost) {
      sim.LoseCapture("Capture device \"x\" stopped: No such device");
    } else {
      sim.LosePlayback("Playback device \"y\" stopped: Broken pipe");
      sim.AdvanceHalves(1);  // the worker finds it at its next wake
    }
    // The worker reports once and leaves (its lamp call is its last act).
    for (int i = 0; i < 500 && host.Lamps().size() == lampsBefore; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Waiting for the lamp rather than for the failure ensures the report is already in, as it is
    // made first.
    ASSERT_EQ(host.Lamps().size(), lampsBefore + 1);
    EXPECT_EQ(host.Lamps().back(), false);
    const std::vector<std::string> failures = host.Failures();
    ASSERT_EQ(failures.size(), failuresBefore + 1);
    EXPECT_EQ(failures.back(), captureLost ? "Capture device \"x\" stopped: No such device"
                                           : "Playback device \"y\" stopped: Broken pipe");
    EXPECT_TRUE(running);  // until the UI thread acts on it

    StopFailedStream();
    EXPECT_FALSE(running);
    EXPECT_EQ(host.Shown().back(), false);
    ExpectHeld(0, 0, 0, 0);
  }
  // A notice that comes late, after a new start, leaves the new run alone.
  ASSERT_TRUE(SetRunning(true));
  StopFailedStream();
  EXPECT_TRUE(running);
}

// A sound server that stalled and went on: the worker says so once, the
// run is restarted afresh on the same devices and goes on; a stall after
// that is said again.
TEST_F(StreamTest, AStallThatEndsIsNotedOnceAndTheRunStartsAfreshInStep) {
  ASSERT_TRUE(SetRunning(true));
  int64_t unlocks = sim.PlaybackUnlocks();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
  EXPECT_TRUE(ResynchroniseStream());  // no gap: nothing to do
  sim.StallCapture(3200);
  sim.AdvanceHalves(1);
  for (int i = 0; i < 500 && host.Gaps().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(host.Gaps(), std::vector<int64_t>{3200});
  EXPECT_TRUE(host.Failures().empty());
  // One notice stands until the restart, however many stalls follow it; the count of one further
  // down confirms that this one stayed silent.
  sim.StallCapture(100);  // within the same run: already said
  sim.AdvanceHalves(1);

  EXPECT_TRUE(ResynchroniseStream());
  EXPECT_TRUE(running);
  EXPECT_EQ(host.Shown().back(), true);
  ExpectHeld(1, 1, 1, 1);
  // Read again after the restart, so halves served by the old run do not satisfy the wait.
  unlocks = sim.PlaybackUnlocks();
  sim.AdvanceHalves(2);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 2));
  EXPECT_EQ(host.Gaps().size(), 1u);
  sim.StallCapture(2000);
  sim.AdvanceHalves(1);
  for (int i = 0; i < 500 && host.Gaps().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(host.Gaps().size(), 2u);
}

// A server that went away is told apart from a device that did.
TEST_F(StreamTest, AFailureSaysWhetherItWasTheServerThatWent) {
  // Server loss comes first, so the second pass also shows that the answer does not stick from one
  // run to the next.
  for (const bool server : {true, false}) {
    ASSERT_TRUE(SetRunning(true));
    const size_t before = host.Failures().size();
    sim.LoseCapture("gone", server);
    for (int i = 0; i < 500 && host.Failures().size() == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(host.Failures().size(), before + 1);
    EXPECT_EQ(StreamFailureIsServerLoss(), server);
    StopFailedStream();
  }
}

}  // namespace
}  // namespace quadrion

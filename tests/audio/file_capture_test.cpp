// SPDX-License-Identifier: GPL-2.0-or-later
// A transfer through the stream engine: its halves come at the clock's pace,
// it is played out and ends, and the output is the chain's, bit for bit.
#include "audio/file_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/device_catalogue.h"
#include "audio/stream_engine.h"
#include "tests/demod/fm_signal.h"
#include "tests/support/sim_sound_system.h"

namespace quadrion {
namespace {

constexpr int64_t kHalf = kHalfFrames;

// Frames from memory, handed out in odd pieces (a half takes several reads);
// with `failAt`, a read that reaches that frame throws.
class MemorySource : public CaptureFrameSource {
 public:
  MemorySource(std::vector<uint8_t> bytes, int64_t failAt)
      : bytes_(std::move(bytes)), failAt_(failAt) {}
  int32_t Read(uint8_t* out, int32_t count) override {
    if (failAt_ >= 0 && at_ >= failAt_) throw std::runtime_error("cannot read test.wav: bad block");
    int64_t n = std::min<int64_t>({count, Frames() - at_, 7001});
    if (failAt_ >= 0) n = std::min(n, failAt_ - at_);
    if (n > 0) {
      std::memcpy(out, bytes_.data() + at_ * kCaptureFrameBytes, size_t(n) * kCaptureFrameBytes);
    }
    at_ += n;
    return static_cast<int32_t>(n);
  }
  int64_t Frames() const override { return int64_t(bytes_.size()) / kCaptureFrameBytes; }
  std::string Name() const override { return "test.wav"; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t failAt_;
  int64_t at_ = 0;
};

std::vector<uint8_t> Music(int64_t frames) {
  const testing::SideSignal left{0.1, 2000, 1000, 0.2, 440};
  const testing::SideSignal right{0.1, 1500, 700, 0.15, 660};
  return testing::MakeCapture(left, right, static_cast<int32_t>(frames));
}

template <class Predicate>
bool WaitFor(Predicate done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class FileCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceGuid speakers;
    speakers.bytes[3] = 2;
    sim.AddPlaybackDevice(speakers, "Speakers");
    playDevGuid = {};
    recDevGuid = {};
  }
  void TearDown() override {
    SetRunning(false);
    ConfigureStream(StreamSetup{});
  }

  // Starts the stream on the transfer; paced by `clock` unless told to follow
  // the playback device.
  void Play(std::vector<uint8_t> bytes, int64_t failAt = -1, bool deviceClock = false) {
    files = std::make_unique<FileCaptureSystem>(
        sim, std::make_unique<MemorySource>(std::move(bytes), failAt),
        [this](const std::string& error) {
          std::lock_guard lock(mutex);
          ends.push_back(error);
        });
    if (!deviceClock) files->SetClock([this] { return clock.load(); });
    StreamSetup s;
    s.sound = files.get();
    s.bank = &bank;
    s.stopPause = std::chrono::milliseconds(0);
    ConfigureStream(s);
    ASSERT_TRUE(SetRunning(true));
  }
  std::vector<std::string> Ends() {
    std::lock_guard lock(mutex);
    return ends;
  }
  // Moves the fake clock to the end of half `k` and waits until the chain
  // has written it.
  void ClockThroughHalf(int64_t k) {
    clock = (k + 1) * kHalf;
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(k + 1)) << "half " << k;
  }

  SimSoundSystem sim;
  DemodBank bank;
  std::atomic<int64_t> clock{0};
  std::mutex mutex;
  std::vector<std::string> ends;
  std::unique_ptr<FileCaptureSystem> files;
};

TEST_F(FileCaptureTest, AHalfComesOnlyOnceTheClockHasPassedIt) {
  Play(Music(4 * kHalf));
  EXPECT_EQ(files->Frames(), 4 * kHalf);
  EXPECT_EQ(files->Name(), "test.wav");
  clock = kHalf - 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sim.PlaybackUnlocks(), 0);
  EXPECT_EQ(files->Position(), 0);
  for (int64_t k = 0; k < 3; ++k) {
    ClockThroughHalf(k);
    EXPECT_EQ(files->Position(), (k + 1) * kHalf);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sim.PlaybackUnlocks(), 3);
  EXPECT_TRUE(Ends().empty());
}

// The end is told once the last half of sound has been played: two halves of
// silence after it, as the stream runs one ring behind the capture. Then
// nothing more comes, whatever the clock does.
TEST_F(FileCaptureTest, TheEndIsToldWhenTheLastSoundHasPlayed) {
  for (const int64_t frames : {int64_t{0}, kHalf + kHalf / 2, 2 * kHalf}) {
    SCOPED_TRACE(frames);
    SetRunning(false);
    clock = 0;
    {
      std::lock_guard lock(mutex);
      ends.clear();
    }
    const int64_t unlocksBefore = sim.PlaybackUnlocks();
    Play(Music(frames));
    const int64_t soundHalves = (frames + kHalf - 1) / kHalf;
    const int64_t halves = soundHalves + FileCaptureSystem::kTrailingHalves;
    for (int64_t k = 0; k < halves; ++k) {
      EXPECT_TRUE(Ends().empty()) << k;
      clock = (k + 1) * kHalf;
      ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocksBefore + k + 1)) << k;
    }
    ASSERT_TRUE(WaitFor([&] { return !Ends().empty(); }));
    EXPECT_EQ(Ends(), std::vector<std::string>{""});
    EXPECT_EQ(files->Position(), frames);
    clock = (halves + 5) * kHalf;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim.PlaybackUnlocks(), unlocksBefore + halves);
    EXPECT_EQ(Ends().size(), 1u);
  }
}

// Without a playback device's clock, a steady clock paces the halves.
TEST_F(FileCaptureTest, WithoutAPlaybackClockASteadyClockPaces) {
  FileCaptureSystem alone(sim, std::make_unique<MemorySource>(Music(2 * kHalf), -1),
                          [](const std::string&) {});
  std::unique_ptr<CaptureDevice> device;
  ASSERT_TRUE(alone.CaptureCreate(nullptr, device));
  const SoundFormat format = CaptureFormat();
  std::unique_ptr<CaptureBuffer> buffer;
  ASSERT_TRUE(device->CreateCaptureBuffer({0, kCaptureBufferBytes, &format}, buffer));
  AutoResetEvent half0, half1;
  const PositionNotify positions[] = {{kCaptureHalfBytes - 1, &half0},
                                      {kCaptureBufferBytes - 1, &half1}};
  ASSERT_TRUE(buffer->QueryNotify()->SetNotificationPositions(positions));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(buffer->Start(kLooping));
  half0.Wait();
  // A half of 250 ms, give or take the clock's polling.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(245));
  EXPECT_EQ(alone.Position(), kHalf);
  LockedRegion region;
  ASSERT_TRUE(buffer->Lock(0, kCaptureHalfBytes, region, 0));
  const std::vector<uint8_t> music = Music(kHalf);
  EXPECT_TRUE(std::equal(music.begin(), music.end(), region.ptr1));
  buffer->Unlock(region);
  buffer->Stop();
}

TEST_F(FileCaptureTest, AReadErrorEndsTheTransferWithItsMessage) {
  Play(Music(3 * kHalf), kHalf + 100);
  ClockThroughHalf(0);
  clock = 3 * kHalf;
  ASSERT_TRUE(WaitFor([&] { return !Ends().empty(); }));
  EXPECT_EQ(Ends(), std::vector<std::string>{"cannot read test.wav: bad block"});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sim.PlaybackUnlocks(), 1);  // the half that failed is not delivered
}

// A playback device that goes away stops the clock that paces the transfer:
// the worker must still hear of it, as it hears of a capture device gone.
TEST_F(FileCaptureTest, APlaybackDeviceThatGoesAwayStopsTheStream) {
  struct Host : StreamHost {
    void ShowRunning(bool) override {}
    void SetCarrierLamp(bool) override {}
    uintptr_t WindowHandle() const override { return 0; }
    void StreamFailed(const std::string& why) override {
      failure = why;
      failed = true;
    }
    std::string failure;
    std::atomic<bool> failed{false};
  } host;
  files = std::make_unique<FileCaptureSystem>(
      sim, std::make_unique<MemorySource>(Music(4 * kHalf), -1), [](const std::string&) {});
  StreamSetup s;
  s.sound = files.get();
  s.bank = &bank;
  s.host = &host;
  s.stopPause = std::chrono::milliseconds(0);
  ConfigureStream(s);
  ASSERT_TRUE(SetRunning(true));
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(1));
  sim.LosePlayback("Playback device \"Speakers\" is gone");
  ASSERT_TRUE(WaitFor([&] { return host.failed.load(); }));
  EXPECT_EQ(host.failure, "Playback device \"Speakers\" is gone");
  // The stream lets go of the host before the host goes.
  SetRunning(false);
  ConfigureStream(StreamSetup{});
}

TEST_F(FileCaptureTest, TheTransferIsReadOnce) {
  Play(Music(kHalf));
  SetRunning(false);
  // A second start finds the transfer taken and says so.
  EXPECT_FALSE(SetRunning(true));
  EXPECT_NE(files->LastFailure().find("has been played"), std::string::npos);
}

// Paced by the playback device's clock, each half reaches the chain as the
// device has played a half, and plays two halves later: the output is what
// the chain gives for the same frames (the last half padded with silence).
TEST_F(FileCaptureTest, ThePlaybackClockLeadsAndTheOutputIsTheChains) {
  const int64_t frames = 2 * kHalf + kHalf / 2;
  std::vector<uint8_t> capture = Music(frames);
  Play(capture, -1, /*deviceClock=*/true);
  const int64_t halves = 3 + FileCaptureSystem::kTrailingHalves;
  for (int64_t k = 0; k < halves; ++k) {
    sim.AdvanceHalves(1);
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(k + 1)) << k;
  }
  ASSERT_TRUE(WaitFor([&] { return !Ends().empty(); }));
  sim.AdvanceHalves(2);  // the last half written plays
  const std::vector<uint8_t> played = sim.Played();
  ASSERT_EQ(played.size(), size_t(halves + 2) * kHalf * kPlaybackFrameBytes);

  capture.resize(size_t(halves) * kHalf * kCaptureFrameBytes, 0);
  DemodBank reference;
  std::vector<uint8_t> out(size_t(kHalf) * kPlaybackFrameBytes);
  for (int64_t k = 0; k < halves; ++k) {
    ProcessHalf(reference, int(k % 2), capture.data() + k * kHalf * kCaptureFrameBytes, out.data(),
                BlockPorts{});
    const auto at = played.begin() + (k + 2) * kHalf * kPlaybackFrameBytes;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), at)) << "half " << k;
  }
}

}  // namespace
}  // namespace quadrion

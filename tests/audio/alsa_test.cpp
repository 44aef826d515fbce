// SPDX-License-Identifier: GPL-2.0-or-later
// The ALSA layer against real PCMs, no sound hardware needed: `type file` PCMs
// for enumeration and byte-exact data, and the JACK dummy server (started by
// scripts/test.sh, which exports QUADRION_JACK=1) for the live chain in real
// time. Without the server these tests skip, unless QUADRION_REQUIRE_JACK is set
// (scripts/test.sh sets it, so CI fails rather than skips). QUADRION_STREAM_SECONDS=60 lengthens
// the live run and prints its speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa_sound_system.h"
#include "audio/device_catalogue.h"
#include "audio/file_capture.h"
#include "audio/pcm_watch.h"
#include "audio/stream_engine.h"
#include "demod/sample24.h"
#include "tests/audio/jack_peer.h"
#include "tests/audio/live_match.h"
#include "tests/audio/live_stream.h"
#include "tests/demod/fm_signal.h"
#include "tests/support/child_process.h"

namespace quadrion {
namespace {

namespace fs = std::filesystem;

const testing::SideSignal kLeft{0.2, 4000.0, 1000.0, 0.3, 440.0};
const testing::SideSignal kRight{0.15, 2500.0, 700.0, 0.2, 300.0};

// One asoundrc for the whole process: ALSA reads its configuration once.
class AlsaEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quadrion-alsa-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Eight identical halves: wherever a fast file PCM has got to, a half of
    // the ring holds the same bytes.
    half = testing::MakeCapture(kLeft, kRight, kHalfFrames);
    std::ofstream in(dir / "in_2ch.raw", std::ios::binary);
    for (int i = 0; i < 8; ++i) in.write(reinterpret_cast<const char*>(half.data()), half.size());
    in.close();
    const std::string d = dir.string();
    std::ofstream rc(dir / "asoundrc");
    rc << "pcm.t_cap { type file slave.pcm \"null\" file \"/dev/null\" infile \"" << d
       << "/in_2ch.raw\" format \"raw\" hint { show on description \"Test capture\" } }\n"
       << "pcm.t_play { type file slave.pcm \"null\" file \"" << d
       << "/out_4ch.raw\" format \"raw\" perm 0644 hint { show on description \"Test "
          "playback\" } }\n"
       << "pcm.jack_cap_raw { type jack capture_ports { 0 \"qtest:out_1\" 1 \"qtest:out_2\" } "
          "hint { show on description \"Raw JACK capture\" } }\n"
       << "pcm.jack_play_raw { type jack playback_ports { 0 \"qtest:in_1\" 1 \"qtest:in_2\" "
          "2 \"qtest:in_3\" 3 \"qtest:in_4\" } hint { show on description \"Raw JACK "
          "playback\" } }\n"
       << "pcm.jack_two_raw { type jack playback_ports { 0 \"qtest:in_1\" 1 \"qtest:in_2\" } "
          "hint { show on description \"Two-channel JACK\" } }\n"
       << "pcm.jack_cap { type plug slave.pcm \"jack_cap_raw\" }\n"
       << "pcm.jack_play { type plug slave.pcm \"jack_play_raw\" }\n";
    rc.close();
    const std::string path = "/usr/share/alsa/alsa.conf:" + (dir / "asoundrc").string();
    ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static inline fs::path dir;
  static inline std::vector<uint8_t> half;
};

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new AlsaEnvironment);

struct Listed {
  std::vector<std::pair<DeviceGuid, std::string>> devices;
  int nulls = 0;
};

bool Collect(const DeviceGuid* guid, const char* description, const char*, void* context) {
  auto* l = static_cast<Listed*>(context);
  if (guid == nullptr) {
    ++l->nulls;
    if (!l->devices.empty()) l->nulls += 100;  // the primary entry must come first
  } else {
    l->devices.emplace_back(*guid, description);
  }
  return true;
}

TEST(AlsaFileTest, EnumeratesDefaultFirstAndUserPcmsWithStableIds) {
  Listed capture;
  ASSERT_TRUE(AlsaSoundSystem().EnumerateCapture(Collect, &capture));
  EXPECT_EQ(capture.nulls, 1);
  ASSERT_FALSE(capture.devices.empty());
  EXPECT_EQ(capture.devices[0].first, AlsaDeviceGuid("default"));
  bool found = false;
  for (const auto& [guid, description] : capture.devices) {
    if (description == "Test capture") {
      found = true;
      EXPECT_EQ(guid, AlsaDeviceGuid("t_cap"));
    }
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(AlsaDeviceGuid("t_cap").IsNull());
  EXPECT_NE(AlsaDeviceGuid("t_cap"), AlsaDeviceGuid("t_play"));

  // An id nobody reported opens nothing.
  DeviceGuid unknown;
  unknown.bytes[5] = 9;
  std::unique_ptr<CaptureDevice> device;
  EXPECT_FALSE(AlsaSoundSystem().CaptureCreate(&unknown, device));
}

TEST(AlsaFileTest, CapturesAndPlaysByteExactThroughFilePcms) {
  const DeviceGuid capId = AlsaDeviceGuid("t_cap");
  const DeviceGuid playId = AlsaDeviceGuid("t_play");
  SoundSystem& sound = AlsaSoundSystem();

  const SoundFormat recFormat = CaptureFormat();
  std::unique_ptr<CaptureDevice> recDevice;
  ASSERT_TRUE(sound.CaptureCreate(&capId, recDevice));
  std::unique_ptr<CaptureBuffer> recBuffer;
  ASSERT_TRUE(recDevice->CreateCaptureBuffer({0, kCaptureBufferBytes, &recFormat}, recBuffer));
  uint32_t bytes = 0;
  ASSERT_TRUE(recBuffer->GetCaps(bytes));
  EXPECT_EQ(bytes, kCaptureBufferBytes);
  AutoResetEvent half0, half1;
  const PositionNotify positions[] = {{bytes / 2 - 1, &half0}, {bytes - 1, &half1}};
  ASSERT_TRUE(recBuffer->QueryNotify()->SetNotificationPositions(positions));
  ASSERT_TRUE(recBuffer->Start(kLooping));
  half0.Wait();
  LockedRegion cap;
  ASSERT_TRUE(recBuffer->Lock(0, kCaptureHalfBytes, cap, 0));
  ASSERT_EQ(cap.bytes1, kCaptureHalfBytes);
  EXPECT_EQ(cap.ptr2, nullptr);
  EXPECT_TRUE(std::equal(cap.ptr1, cap.ptr1 + kCaptureHalfBytes, AlsaEnvironment::half.begin()));

  // Fill both playback halves from the captured half before playing: the
  // first pass must reach the file unchanged.
  std::unique_ptr<PlaybackDevice> playDevice;
  ASSERT_TRUE(sound.PlaybackCreate(&playId, playDevice));
  ASSERT_TRUE(playDevice->SetCooperativeLevel(0, kCooperativePriority));
  const SoundFormat playFormat = PlaybackFormat();
  std::unique_ptr<PlaybackBuffer> playBuffer;
  ASSERT_TRUE(playDevice->CreateSoundBuffer(
      {kPlaybackBufferFlags, kPlaybackBufferBytes, &playFormat}, playBuffer));
  DemodBank bank;
  std::vector<uint8_t> expected(kPlaybackBufferBytes);
  for (uint32_t k = 0; k < 2; ++k) {
    LockedRegion play;
    ASSERT_TRUE(playBuffer->Lock(k * kPlaybackHalfBytes, kPlaybackHalfBytes, play, 0));
    ProcessHalf(bank, static_cast<int>(k), cap.ptr1, play.ptr1, {});
    std::copy(play.ptr1, play.ptr1 + kPlaybackHalfBytes, expected.begin() + k * kPlaybackHalfBytes);
    ASSERT_TRUE(playBuffer->Unlock(play));
  }
  ASSERT_TRUE(recBuffer->Unlock(cap));
  ASSERT_TRUE(playBuffer->Play(0, 0, kLooping));
  const fs::path out = AlsaEnvironment::dir / "out_4ch.raw";
  for (int i = 0; i < 200 && (!fs::exists(out) || fs::file_size(out) < kPlaybackBufferBytes); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  playBuffer->Stop();
  recBuffer->Stop();
  std::ifstream file(out, std::ios::binary);
  std::vector<uint8_t> written(kPlaybackBufferBytes);
  file.read(reinterpret_cast<char*>(written.data()), written.size());
  ASSERT_EQ(file.gcount(), static_cast<std::streamsize>(kPlaybackBufferBytes));
  EXPECT_TRUE(written == expected);
}

// --- the live chain through the JACK dummy server ---

using testing::JackPeer;

// Leaves the test when the JACK dummy server is missing: a skip, or a failure
// where QUADRION_REQUIRE_JACK asks for the server.
#define NEED_JACK_SERVER()                                                            \
  do {                                                                                \
    if (std::getenv("QUADRION_JACK") != nullptr) break;                               \
    if (std::getenv("QUADRION_REQUIRE_JACK") != nullptr) {                            \
      GTEST_FAIL() << "no JACK dummy server, and QUADRION_REQUIRE_JACK asks for one"; \
    }                                                                                 \
    GTEST_SKIP() << "no JACK dummy server";                                           \
  } while (false)

TEST(AlsaJackTest, ADeviceThatRefusesTheFormatFailsTheBufferCreation) {
  NEED_JACK_SERVER();
  // The bare JACK PCMs take float samples only.
  const DeviceGuid capId = AlsaDeviceGuid("jack_cap_raw");
  const DeviceGuid playId = AlsaDeviceGuid("jack_play_raw");
  std::unique_ptr<CaptureDevice> recDevice;
  ASSERT_TRUE(AlsaSoundSystem().CaptureCreate(&capId, recDevice));
  const SoundFormat recFormat = CaptureFormat();
  std::unique_ptr<CaptureBuffer> recBuffer;
  EXPECT_FALSE(recDevice->CreateCaptureBuffer({0, kCaptureBufferBytes, &recFormat}, recBuffer));
  std::unique_ptr<PlaybackDevice> playDevice;
  ASSERT_TRUE(AlsaSoundSystem().PlaybackCreate(&playId, playDevice));
  const SoundFormat playFormat = PlaybackFormat();
  std::unique_ptr<PlaybackBuffer> playBuffer;
  EXPECT_FALSE(playDevice->CreateSoundBuffer(
      {kPlaybackBufferFlags, kPlaybackBufferBytes, &playFormat}, playBuffer));
}

// What the lists offer of the user's PCMs: those that carry the stream, a
// float-only one through ALSA's conversion, none with too few channels.
TEST(AlsaJackTest, TheListsOfferOnlyWhatCarriesTheStream) {
  NEED_JACK_SERVER();
  Listed capture, playback;
  ASSERT_TRUE(AlsaSoundSystem().EnumerateCapture(Collect, &capture));
  ASSERT_TRUE(AlsaSoundSystem().EnumeratePlayback(Collect, &playback));
  auto listed = [](const Listed& l, const std::string& description) -> std::optional<DeviceGuid> {
    for (const auto& [guid, d] : l.devices) {
      if (d == description) return guid;
    }
    return std::nullopt;
  };
  EXPECT_EQ(listed(capture, "Raw JACK capture"), AlsaDeviceGuid("plug:jack_cap_raw"));
  EXPECT_EQ(listed(playback, "Raw JACK playback"), AlsaDeviceGuid("plug:jack_play_raw"));
  EXPECT_FALSE(listed(playback, "Two-channel JACK"));
  EXPECT_TRUE(listed(playback, "Test playback"));  // a PCM that takes the format as it is
}

using NullHost = testing::TellingHost;

// A JACK dummy server of the test's own, under its own name, so that killing
// it touches no server that other tests or programs use.
class OwnJackServer {
 public:
  explicit OwnJackServer(const std::string& name)
      : jackd_(
            {"jackd", "-n", name, "-d", "dummy", "-r", "96000", "-p", "1000", "-C", "2", "-P", "4"},
            (AlsaEnvironment::dir / (name + ".log")).string()) {}
  // Waits until the server takes clients (JACK_DEFAULT_SERVER must name it).
  bool WaitReady() {
    for (int i = 0; i < 100 && jackd_.Started(); ++i) {
      jack_status_t status{};
      jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status);
      if (probe != nullptr) {
        jack_client_close(probe);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void Kill() { jackd_.Stop(SIGKILL); }

 private:
  testing::ChildProcess jackd_;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A start that fails stays stopped and says, once, which device refused what.
TEST(AlsaJackTest, AFailedStartSaysWhichDeviceRefusedAndWhy) {
  NEED_JACK_SERVER();
  DemodBank bank;
  NullHost host;
  const std::pair<const char*, const char*> cases[] = {
      {"jack_cap_raw",
       "Capture device \"jack_cap_raw\" refused the stream (96000 Hz, 24-bit, 2 "
       "channels): it does not take 24-bit samples (S24_3LE)"},
      {"no_such_pcm", "Capture device \"no_such_pcm\" could not be opened: "},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    testing::ConfigureAlsaStream(bank, &host, nullptr, name, "t_play");
    const size_t before = host.StartFailures().size();
    EXPECT_FALSE(SetRunning(true));
    EXPECT_FALSE(running);
    const std::vector<std::string> said = host.StartFailures();
    ASSERT_EQ(said.size(), before + 1);
    EXPECT_EQ(said.back().rfind(why, 0), 0u) << said.back();
  }
  SetRunning(false);
  ConfigureStream({});
}

TEST(AlsaJackTest, AServerKilledMidStreamStopsTheStreamWithAMessage) {
  NEED_JACK_SERVER();
  // Every JACK client of the test, the ALSA plug-in's too, finds this server.
  // A killed server keeps its slot in JACK's registry (of a few slots, shared
  // with every server on the machine) until a server of the same name starts:
  // one name for every run reuses the slot the last run left.
  const std::string name = "quadrion-gone";
  ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  struct Restore {
    ~Restore() { ::unsetenv("JACK_DEFAULT_SERVER"); }
  } restore;
  OwnJackServer server(name);
  ASSERT_TRUE(server.WaitReady()) << "jackd -n " << name << " did not start";
  JackPeer peer({}, 96000);
  ASSERT_TRUE(peer.Open());

  DemodBank bank;
  NullHost host;
  testing::ConfigureAlsaStream(bank, &host, nullptr, "jack_cap", "jack_play");
  const StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  ASSERT_TRUE(testing::WaitForHalves(before, 2));
  EXPECT_TRUE(host.Failures().empty());

  server.Kill();
  // Within the stall limit (JACK's plug-in just stops moving frames, as it
  // does for a server that only stalls) and a little more, never for ever.
  const auto deadline =
      std::chrono::steady_clock::now() + kAlsaStallLimit + std::chrono::seconds(5);
  while (host.Failures().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<std::string> failures = host.Failures();
  ASSERT_EQ(failures.size(), 1u) << "the dead server went unnoticed";
  EXPECT_NE(failures[0].find("\"jack_"), std::string::npos) << failures[0];  // names the device
  EXPECT_NE(failures[0].find("stopped: "), std::string::npos) << failures[0];
  std::printf("reported: %s\n", failures[0].c_str());
  EXPECT_TRUE(running);  // until the UI thread stops it
  StopFailedStream();
  EXPECT_FALSE(running);
  // A second call, as a late notice would make, stops nothing more.
  StopFailedStream();
  peer.Close();
  ConfigureStream({});
}

// A half written after its pass went out (the worker held up once) is played
// a buffer late at most once; the next write of that half plays in its place,
// so the halves after it stay in order.
TEST(AlsaJackTest, AHalfWrittenLateLeavesTheHalvesAfterItInOrder) {
  NEED_JACK_SERVER();
  constexpr int kWrites = 8;
  constexpr int kLate = 2;
  constexpr auto kHalf = std::chrono::milliseconds(250);
  JackPeer peer({}, static_cast<size_t>(kWrites + 8) * kHalfFrames);
  ASSERT_TRUE(peer.Open());
  const DeviceGuid playId = AlsaDeviceGuid("jack_play");
  std::unique_ptr<PlaybackDevice> device;
  ASSERT_TRUE(AlsaSoundSystem().PlaybackCreate(&playId, device));
  const SoundFormat format = PlaybackFormat();
  std::unique_ptr<PlaybackBuffer> buffer;
  ASSERT_TRUE(
      device->CreateSoundBuffer({kPlaybackBufferFlags, kPlaybackBufferBytes, &format}, buffer));
  // Write k fills its half with the value k + 1, as the worker would at the
  // end of capture half k; write kLate comes 320 ms late, and the worker
  // catches up on the writes after it.
  ASSERT_TRUE(buffer->Play(0, 0, kLooping));
  const auto start = std::chrono::steady_clock::now();
  const auto lateUntil = start + (kLate + 1) * kHalf + std::chrono::milliseconds(320);
  bool onTime = true;
  for (int k = 0; k < kWrites; ++k) {
    const auto due = std::max(start + (k + 1) * kHalf, k >= kLate ? lateUntil : start);
    std::this_thread::sleep_until(due);
    onTime &= std::chrono::steady_clock::now() - due < std::chrono::milliseconds(100);
    LockedRegion r;
    ASSERT_TRUE(
        buffer->Lock(static_cast<uint32_t>(k % 2) * kPlaybackHalfBytes, kPlaybackHalfBytes, r, 0));
    for (uint32_t i = 0; i < r.bytes1; i += 3) WriteSample24((k + 1) << 26, r.ptr1 + i);
    ASSERT_TRUE(buffer->Unlock(r));
  }
  std::this_thread::sleep_until(start + (kWrites + 4) * kHalf);
  buffer->Stop();
  peer.Close();
  if (!onTime) GTEST_SKIP() << "the machine was too busy to time the writes";
  // The values heard on the first output, each run of one value once.
  std::vector<int> heard;
  for (int64_t f = 0; f < peer.Recorded(); ++f) {
    const int v =
        static_cast<int>(std::lround(peer.record()[static_cast<size_t>(f) * 4] / 262144.0));
    if (v != 0 && (heard.empty() || heard.back() != v)) heard.push_back(v);
  }
  // Half 0's pass goes out without write 2 and plays write 0 again; write 2
  // itself is never heard, write 4 takes its half's next pass. (After the
  // last write the ring plays on as it is.)
  const std::vector<int> expected = {1, 2, 1, 4, 5, 6, 7, 8};
  heard.resize(std::min(heard.size(), expected.size()));
  EXPECT_EQ(heard, expected);
}

TEST(AlsaJackTest, LivePlaybackEqualsTheOfflinePathOneBufferLater) {
  NEED_JACK_SERVER();
  const char* longRun = std::getenv("QUADRION_STREAM_SECONDS");
  const int32_t seconds = longRun != nullptr ? std::max(2, std::atoi(longRun)) : 2;
  const int32_t signalFrames = seconds * 96000;

  // The signal, and its 24-bit values for the feeder.
  const std::vector<uint8_t> capture = testing::MakeCapture(kLeft, kRight, signalFrames);
  std::vector<int32_t> signal(static_cast<size_t>(signalFrames) * 2);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = ReadSample24(&capture[i * 3]) >> 8;

  JackPeer peer(signal, static_cast<size_t>(signalFrames) + 8 * 96000);
  ASSERT_TRUE(peer.Open());

  DemodBank bank;
  NullHost host;
  testing::ConfigureAlsaStream(bank, &host, nullptr, "jack_cap", "jack_play",
                               StreamSetup{}.stopPause);

  const StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // capture is running
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  peer.StartFeeding();
  // A stalled server ends the wait rather than the test run.
  const auto giveUp = wall0 + std::chrono::seconds(seconds + 20);
  while (peer.Fed() < signalFrames && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(peer.Fed(), signalFrames) << "the JACK server stopped feeding";
  const double cpu = CpuSeconds() - cpu0;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // One buffer, the plug-in latencies and the silent tail still to come out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_TRUE(running);
  SetRunning(false);
  peer.Close();
  ConfigureStream({});
  const StreamStats after = StreamStatistics();
  EXPECT_EQ(after.halvesSkipped, before.halvesSkipped);
  if (longRun != nullptr) {
    const int64_t halves = after.halvesProcessed - before.halvesProcessed;
    std::printf(
        "live stream: %.1f s, CPU %.2f s = %.1f%% of one core; %lld halves, longest %.2f ms, "
        "mean %.2f ms\n",
        wall, cpu, 100.0 * cpu / wall, static_cast<long long>(halves),
        (after.longestHalfNanos) / 1e6,
        halves > 0 ? (after.totalHalfNanos - before.totalHalfNanos) / 1e6 / halves : 0.0);
  }

  const testing::LiveMatch m = testing::MatchOffline(capture, peer.record(), peer.Recorded());
  ASSERT_GE(m.phase, 0) << "nothing came out, or no alignment of the signal reproduces it";
  const int64_t delay = m.firstSignalFrame - peer.FeedStartFrame();
  // One buffer of the ring, plus at most a few periods of the plug-ins.
  EXPECT_GE(delay, 48000);
  EXPECT_LT(delay, 3 * 48000);
  EXPECT_GE(m.compared, m.phase + signalFrames);
  EXPECT_EQ(m.mismatches, 0) << "first at offline frame " << m.firstMismatch << ", delay " << delay
                             << ", phase " << m.phase;
}

// A transfer to the JACK playback device, whose clock paces it: it takes as
// long as its halves take to play, comes out as the offline chain gives it,
// and ends by itself.
TEST(AlsaJackTest, ATransferPlaysAtThePlaybackDevicesPaceAndEnds) {
  NEED_JACK_SERVER();
  constexpr int32_t kHalves = 6;
  const std::vector<uint8_t> capture = testing::MakeCapture(kLeft, kRight, kHalves * kHalfFrames);
  class Bytes : public CaptureFrameSource {
   public:
    explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
    int32_t Read(uint8_t* out, int32_t count) override {
      const auto n = std::min<int64_t>(count, Frames() - at_);
      std::copy_n(b_.begin() + at_ * kCaptureFrameBytes, n * kCaptureFrameBytes, out);
      at_ += n;
      return static_cast<int32_t>(n);
    }
    int64_t Frames() const override { return int64_t(b_.size()) / kCaptureFrameBytes; }
    std::string Name() const override { return "bytes"; }

   private:
    const std::vector<uint8_t>& b_;
    int64_t at_ = 0;
  };
  JackPeer peer({}, static_cast<size_t>(kHalves + 8) * kHalfFrames);
  ASSERT_TRUE(peer.Open());
  std::mutex mutex;
  std::vector<std::string> ends;
  FileCaptureSystem files(AlsaSoundSystem(), std::make_unique<Bytes>(capture),
                          [&](const std::string& error) {
                            std::lock_guard lock(mutex);
                            ends.push_back(error);
                          });
  DemodBank bank;
  NullHost host;
  StreamSetup setup;
  setup.sound = &files;
  setup.bank = &bank;
  setup.host = &host;
  ConfigureStream(setup);  // the stop lets the last (silent) halves play on
  playDevGuid = AlsaDeviceGuid("jack_play");

  const StreamStats before = StreamStatistics();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(SetRunning(true));
  auto ended = [&] {
    std::lock_guard lock(mutex);
    return !ends.empty();
  };
  while (!ended() && std::chrono::steady_clock::now() < t0 + std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  SetRunning(false);
  peer.Close();
  ConfigureStream({});
  ASSERT_TRUE(ended());
  EXPECT_EQ(ends, std::vector<std::string>{""});
  const StreamStats after = StreamStatistics();
  // Every half (and the one the stop's wake works again).
  EXPECT_GE(after.halvesProcessed - before.halvesProcessed,
            kHalves + FileCaptureSystem::kTrailingHalves);
  EXPECT_EQ(after.halvesSkipped, before.halvesSkipped);
  // Not sooner than the halves take to play, less what the device takes in
  // ahead (its buffer: under 0.5 s).
  EXPECT_GE(took, (kHalves + FileCaptureSystem::kTrailingHalves) * 0.25 - 0.5);

  const testing::LiveMatch m = testing::MatchOffline(capture, peer.record(), peer.Recorded());
  ASSERT_EQ(m.phase, 0) << "the transfer starts a half";
  EXPECT_GE(m.compared, kHalves * kHalfFrames);
  // The sound, bit for bit. (The stop's wake of the worker works the last
  // silent half again over a chain that has gone on: its tail may differ.)
  if (m.mismatches > 0) EXPECT_GE(m.firstMismatch, kHalves * kHalfFrames);
}

}  // namespace
}  // namespace quadrion

// SPDX-License-Identifier: GPL-2.0-or-later
// The live chain through ALSA "default" on a PipeWire graph at its stock
// 48 kHz, as on a Debian 12 desktop: a PipeWire of the test's own (private
// runtime folder, home and session bus), a 2-channel virtual source the test
// feeds and a 4-channel null sink it records, and ALSA's "default" routed to
// them by a private ~/.asoundrc. Needs pipewire, wireplumber, pw-cat, pw-link
// and the ALSA plug-in of pipewire-alsa unpacked where QUADRION_PIPEWIRE_ALSA
// says (scripts/test.sh does that without installing it); skipped, saying why,
// when something is missing or PipeWire does not start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa_pcm.h"
#include "audio/alsa_sound_system.h"
#include "audio/device_catalogue.h"
#include "audio/pcm_watch.h"
#include "audio/pipewire_rate.h"
#include "audio/stream_engine.h"
#include "demod/carrier_watch.h"
#include "demod/sample24.h"
#include "tests/audio/live_match.h"
#include "tests/audio/live_stream.h"
#include "tests/demod/fm_signal.h"
#include "tests/support/child_process.h"

namespace quadrion {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

const testing::SideSignal kLeft{0.2, 4000.0, 1000.0, 0.3, 440.0};
const testing::SideSignal kRight{0.15, 2500.0, 700.0, 0.2, 300.0};
constexpr int32_t kSignalFrames = 2 * 96000;
constexpr auto kLeadIn = std::chrono::seconds(2);
constexpr size_t kLeadInFrames = 2 * 96000;

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a short command and tells whether it succeeded, retrying while the
// objects it names are still being made.
bool RunUntilItWorks(const std::vector<std::string>& args, const std::string& log) {
  for (int i = 0; i < 50; ++i) {
    ChildProcess p(args, log);
    if (p.Wait(std::chrono::seconds(5)) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void WriteWav(const fs::path& path, const std::vector<uint8_t>& frames, uint16_t channels) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<uint32_t>(frames.size());
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(channels);
  u32(96000);
  u32(96000u * 3 * channels);
  u16(static_cast<uint16_t>(3 * channels));
  u16(24);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(bytes));
}

// The 24-bit samples of a WAV file's data chunk, as values; the chunk runs to
// the end of the file when its size was not filled in.
std::vector<int32_t> ReadWav24(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int32_t> values;
  size_t p = 12;
  while (p + 8 <= b.size()) {
    uint32_t size = 0;
    std::memcpy(&size, &b[p + 4], 4);
    if (std::memcmp(&b[p], "data", 4) == 0) {
      const size_t end =
          std::min(b.size(), size == 0 || size == 0xFFFFFFFF ? b.size() : p + 8 + size);
      for (size_t q = p + 8; q + 3 <= end; q += 3) {
        values.push_back(ReadSample24(reinterpret_cast<const uint8_t*>(&b[q])) >> 8);
      }
      break;
    }
    p += 8 + size + (size & 1);
  }
  return values;
}

// PipeWire and WirePlumber of the test's own, with the two virtual devices and
// ALSA "default" on them. Started once for the test program, before any ALSA
// use (ALSA reads its configuration once).
class PipeWireEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* plugin = std::getenv("QUADRION_PIPEWIRE_ALSA");
    for (const char* program :
         {"pipewire", "wireplumber", "dbus-daemon", "pw-cat", "pw-link", "pw-cli"}) {
      if (!OnPath(program)) return Unavailable(std::string(program) + " is not installed");
    }
    if (plugin == nullptr || !fs::exists(fs::path(plugin) / "libasound_module_pcm_pipewire.so")) {
      return Unavailable("no ALSA plug-in of pipewire-alsa (QUADRION_PIPEWIRE_ALSA)");
    }
    instance = this;
    dir = fs::temp_directory_path() / ("quadrion-pw-" + std::to_string(::getpid()));
    const fs::path run = dir / "run";
    const fs::path home = dir / "home";
    fs::create_directories(run);
    fs::create_directories(home);
    ::chmod(run.c_str(), 0700);
    std::ofstream(home / ".asoundrc")
        << "pcm_type.pipewire { lib \"" << plugin << "/libasound_module_pcm_pipewire.so\" }\n"
        << "ctl_type.pipewire { lib \"" << plugin << "/libasound_module_ctl_pipewire.so\" }\n"
        << "pcm.!default { type pipewire playback_node \"quadout\" capture_node \"cd4in\" }\n"
        // As a desktop's "default": the session manager picks the nodes.
        << "pcm.desk { type pipewire playback_node \"-1\" capture_node \"-1\" }\n"
        << "ctl.!default { type pipewire }\n";
    // A long quantum (43 ms at 96 kHz) gives every client of the graph time
    // to answer on a busy machine: a client that misses a cycle loses a
    // quantum of sound. Longer ones overflow the resampler's buffers at 48 kHz.
    fs::create_directories(home / ".config/pipewire/pipewire.conf.d");
    std::ofstream(home / ".config/pipewire/pipewire.conf.d/quantum.conf")
        << "context.properties = { default.clock.quantum = 4096 default.clock.min-quantum = 4096 "
           "default.clock.max-quantum = 4096 }\n";
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("PIPEWIRE_REMOTE");
    const std::string bus = "unix:path=" + (run / "bus").string();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    log = (dir / "servers.log").string();

    dbus = ChildProcess({"dbus-daemon", "--session", "--nofork", "--address=" + bus}, log);
    pipewire = ChildProcess({"pipewire"}, log);
    for (int i = 0; i < 50 && PipeWireForceRate() == "?"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (PipeWireForceRate() == "?") return Unavailable("PipeWire did not start (see " + log + ")");
    wireplumber = ChildProcess({"wireplumber"}, log);
    const char* sink =
        "{ factory.name=support.null-audio-sink node.name=quadout media.class=Audio/Sink "
        "audio.channels=4 audio.position=[FL FR RL RR] object.linger=true }";
    const char* source =
        "{ factory.name=support.null-audio-sink node.name=cd4in "
        "media.class=Audio/Source/Virtual audio.channels=2 audio.position=[FL FR] "
        "object.linger=true }";
    if (!RunUntilItWorks({"pw-cli", "create-node", "adapter", sink}, log) ||
        !RunUntilItWorks({"pw-cli", "create-node", "adapter", source}, log)) {
      return Unavailable("the virtual devices could not be made (see " + log + ")");
    }
    available = true;
  }
  void TearDown() override {
    wireplumber.Stop();
    pipewire.Stop();
    dbus.Stop();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  static void KillServer() { ::kill(instance->pipewire.Pid(), SIGKILL); }
  static void SignalServer(int signal) { ::kill(instance->pipewire.Pid(), signal); }
  void Unavailable(std::string why) {
    reason = std::move(why);
    std::printf("PipeWire live test skipped: %s\n", reason.c_str());
  }

  static inline PipeWireEnvironment* instance = nullptr;
  static inline bool available = false;
  static inline std::string reason;
  static inline fs::path dir;
  static inline std::string log;
  ChildProcess dbus, pipewire, wireplumber;
};

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new PipeWireEnvironment);

class CountingHost : public testing::TellingHost, public BlockResultSink {
 public:
  void StreamGap(int64_t millis) override {
    std::lock_guard lock(mutex_);
    gaps_.push_back(millis);
  }
  std::vector<int64_t> Gaps() {
    std::lock_guard lock(mutex_);
    return gaps_;
  }
  void BlockFinished(const BlockResult& r) override {
    std::lock_guard lock(mutex_);
    if (watch_.Observe(r.audioWithoutCarrier)) warned_ = true;
  }
  bool Warned() {
    std::lock_guard lock(mutex_);
    return warned_;
  }

 private:
  CarrierWatch watch_;
  bool warned_ = false;
  std::vector<int64_t> gaps_;
};

// What the sink played (4 values a frame) and what the source gave (2 values
// a frame), both recorded while Quadrion ran between them.
struct LiveRun {
  std::vector<int32_t> output;
  std::vector<int32_t> input;
};

// Starts pw-record on the ports `from`:PREFIX_CH into `path`, linked before it returns.
ChildProcess Record(const fs::path& path, const std::string& node, const std::string& from,
                    const std::vector<std::string>& channels) {
  std::string map;
  for (const std::string& ch : channels) map += (map.empty() ? "" : ",") + ch;
  const std::string& log = PipeWireEnvironment::log;
  ChildProcess recorder(
      {"pw-record", "--rate", "96000", "--channels", std::to_string(channels.size()),
       "--channel-map", map, "--format", "s24", "-P",
       "{ node.autoconnect = false, node.name = " + node + " }", path.string()},
      log);
  for (const std::string& ch : channels) {
    EXPECT_TRUE(RunUntilItWorks({"pw-link", from + ch, node + ":input_" + ch}, log));
  }
  return recorder;
}

// Records the sink and the source, runs Quadrion on "default" and feeds the
// signal; returns the recordings.
LiveRun RunLive(const std::vector<uint8_t>& capture, CountingHost& host,
                std::string& rateWhileRunning) {
  const fs::path in = PipeWireEnvironment::dir / "in.wav";
  const fs::path out = PipeWireEnvironment::dir / "out.wav";
  const fs::path given = PipeWireEnvironment::dir / "given.wav";
  // Silence first: the player runs as soon as its first port is linked, and
  // the other is linked a moment later by another pw-link, so a signal from
  // its first frame would reach the left input alone for a while. And half a
  // second of silence after the signal: the player's last quantum may not
  // reach the graph whole when it drains at the end of its file.
  std::vector<uint8_t> fed(kLeadInFrames * kCaptureFrameBytes, 0);
  fed.insert(fed.end(), capture.begin(), capture.end());
  fed.resize(fed.size() + 48000 * kCaptureFrameBytes, 0);
  WriteWav(in, fed, 2);
  const std::string& log = PipeWireEnvironment::log;
  ChildProcess recorder = Record(out, "recorder", "quadout:monitor_", {"FL", "FR", "RL", "RR"});
  ChildProcess inputRecorder = Record(given, "inrecorder", "cd4in:capture_", {"FL", "FR"});

  DemodBank bank;
  testing::ConfigureAlsaStream(bank, &host, &host, "default", "default");
  EXPECT_TRUE(SetRunning(true));
  rateWhileRunning = PipeWireForceRate();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  ChildProcess feeder(
      {"pw-play", "-P", "{ node.autoconnect = false, node.name = feeder }", in.string()}, log);
  const auto feederStarted = std::chrono::steady_clock::now();
  for (const char* ch : {"FL", "FR"}) {
    EXPECT_TRUE(RunUntilItWorks(
        {"pw-link", std::string("feeder:output_") + ch, std::string("cd4in:input_") + ch}, log));
  }
  // Both links within the silence, even on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - feederStarted, kLeadIn)
      << "the player's ports were linked after its signal began";
  EXPECT_EQ(feeder.Wait(std::chrono::seconds(20)), 0) << "the feeder did not finish";
  // One buffer, the server's latencies and the silent tail still to come out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(running);
  SetRunning(false);
  ConfigureStream({});
  recorder.Stop(SIGINT);  // it completes its file
  inputRecorder.Stop(SIGINT);
  return {ReadWav24(out), ReadWav24(given)};
}

// The recorded source from its first sound to its last, as capture frames.
std::vector<uint8_t> SoundedFrames(const std::vector<int32_t>& values) {
  const size_t frames = values.size() / 2;
  auto silent = [&](size_t f) { return values[2 * f] == 0 && values[2 * f + 1] == 0; };
  size_t first = 0;
  while (first < frames && silent(first)) ++first;
  size_t end = frames;
  while (end > first && silent(end - 1)) --end;
  std::vector<uint8_t> bytes((end - first) * kCaptureFrameBytes);
  for (size_t i = 0; i < bytes.size() / 3; ++i) {
    WriteSample24(static_cast<int32_t>(static_cast<uint32_t>(values[2 * first + i]) << 8),
                  &bytes[i * 3]);
  }
  return bytes;
}

// Where two runs of capture frames first differ, for a report.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n && a.size() == b.size()) return "none";
  return "frame " + std::to_string(i / kCaptureFrameBytes) + " of " +
         std::to_string(a.size() / kCaptureFrameBytes) + " and " +
         std::to_string(b.size() / kCaptureFrameBytes);
}

TEST(PipeWireLive, AtTheStockRateQuadrionGets96kAndPlaysWhatTheOfflineChainGives) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  ASSERT_EQ(PipeWireForceRate(), "0");  // the stock graph: 48 kHz
  AlsaSoundSystem().AskServerForStreamRate(true);
  const std::vector<uint8_t> capture = testing::MakeCapture(kLeft, kRight, kSignalFrames);
  CountingHost host;
  std::string rate;
  const LiveRun run = RunLive(capture, host, rate);
  // Asked for by the stream's own nodes (the output below is exact only at
  // 96 kHz), so the graph's settings are left alone.
  EXPECT_EQ(rate, "0");
  EXPECT_EQ(host.LastStartWarning(), "");
  EXPECT_EQ(PipeWireForceRate(), "0");
  const auto recorded = static_cast<int64_t>(run.output.size() / 4);
  // On a busy machine a client of the graph (the player, a recorder, the
  // window's own streams) can miss a cycle and lose a quantum. What Quadrion
  // plays is compared with what the offline chain makes of what its source
  // gave, recorded beside it (or, when that recorder lost a cycle itself, of
  // the signal fed); what the server lost on the way is reported.
  const std::vector<uint8_t> given = SoundedFrames(run.input);
  if (given != capture) {
    std::printf(
        "note: the source gave Quadrion another signal than was fed (first difference: "
        "%s): the server lost or added sound on the way\n",
        FirstDifference(given, capture).c_str());
  }
  auto longest = [](const std::vector<testing::Stretch>& s) {
    int64_t n = 0;
    for (const testing::Stretch& x : s) n = std::max(n, x.frames);
    return n;
  };
  std::vector<testing::Stretch> stretches = testing::MatchedStretches(given, run.output, recorded);
  if (longest(stretches) < kSignalFrames) {
    std::vector<testing::Stretch> fed = testing::MatchedStretches(capture, run.output, recorded);
    if (longest(fed) > longest(stretches)) stretches = std::move(fed);
  }
  if (stretches.size() != 1 || stretches[0].frames < kSignalFrames) {
    std::printf(
        "note: the output is the offline chain's in %zu stretches (the server lost or "
        "added sound between them):\n",
        stretches.size());
    for (const testing::Stretch& x : stretches) {
      std::printf("  recorded frames %lld to %lld = offline frames %lld to %lld (phase %d)\n",
                  static_cast<long long>(x.recordedFrom),
                  static_cast<long long>(x.recordedFrom + x.frames),
                  static_cast<long long>(x.offlineFrom),
                  static_cast<long long>(x.offlineFrom + x.frames), x.phase);
    }
  }
  // The product's promise: the offline chain's output, sample for sample,
  // over a long stretch (on a quiet machine, the whole signal).
  EXPECT_GE(longest(stretches), kSignalFrames / 2)
      << "the output follows the offline chain for no long stretch (" << recorded
      << " frames recorded)";
  EXPECT_FALSE(host.Warned());
}

// A window killed while its stream holds the graph at 96 kHz: a child of the
// test runs such a stream and is killed.
void RunA96kStreamAndGetKilled() {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AlsaSoundSystem().AskServerForStreamRate(true);
    DemodBank bank;
    testing::ConfigureAlsaStream(bank, nullptr, nullptr, "default", "default");
    if (!SetRunning(true)) ::_exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child's stream did not start";
}

TEST(PipeWireLive, LeftAt48kTheMissingCarrierIsRaised) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  // What a killed window asked for went with it: the graph is back at 48 kHz.
  RunA96kStreamAndGetKilled();
  AlsaSoundSystem().AskServerForStreamRate(false);  // the setting turned off
  const std::vector<uint8_t> capture = testing::MakeCapture(kLeft, kRight, kSignalFrames);
  CountingHost host;
  std::string rate;
  RunLive(capture, host, rate);
  EXPECT_EQ(rate, "0");
  // Said at Start, from the graph's rate, and again when the carrier is found missing.
  EXPECT_NE(host.LastStartWarning().find("graph at 48000 Hz"), std::string::npos)
      << host.LastStartWarning();
  EXPECT_TRUE(host.Warned());
}

TEST(PipeWireGraphRate, FromTheSettings) {
  struct Case {
    const char* force;
    const char* rate;
    const char* allowed;
    uint32_t expected;
  };
  const Case cases[] = {
      {"0", "48000", "[ 48000 ]", 48000},         // a stock graph
      {"96000", "48000", "[ 48000 ]", 96000},     // forced
      {"", "48000", "[ 48000 96000 ]", 96000},    // follows the stream
      {"0", "48000", "[ 44100 196000 ]", 48000},  // 96000 only inside another number
      {"0", "", "", 0},                           // nothing to tell
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphRateFromSettings(c.force, c.rate, c.allowed, 96000), c.expected)
        << c.force << " " << c.rate << " " << c.allowed;
  }
}

// Makes a 2-channel virtual source called `name`, the graph's default source.
bool MakeDefaultSource(const std::string& name) {
  const std::string& log = PipeWireEnvironment::log;
  const std::string node = "{ factory.name=support.null-audio-sink node.name=" + name +
                           " media.class=Audio/Source/Virtual audio.channels=2 "
                           "audio.position=[FL FR] object.linger=true }";
  return RunUntilItWorks({"pw-cli", "create-node", "adapter", node}, log) &&
         RunUntilItWorks({"pw-metadata", "0", "default.configured.audio.source",
                          "{ \"name\": \"" + name + "\" }", "Spa:String:JSON"},
                         log);
}

// Waits up to `limit` for the host to have been told of a failure.
std::vector<std::string> AwaitFailure(testing::TellingHost& host, std::chrono::seconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (host.Failures().empty() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return host.Failures();
}

// A USB interface unplugged under a desktop's "default": its source node goes.
// The session manager would move the stream to another source (here the
// monitor of Quadrion's own output: a feedback loop); it must stop instead.
TEST(PipeWireLive, ACaptureDeviceThatGoesStopsTheStreamAndIsNotReplaced) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  AlsaSoundSystem().AskServerForStreamRate(true);
  ASSERT_TRUE(MakeDefaultSource("usbin"));
  CountingHost host;
  DemodBank bank;
  testing::ConfigureAlsaStream(bank, &host, &host, "desk", "default");
  const StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  ASSERT_TRUE(testing::WaitForHalves(before, 2));
  ASSERT_TRUE(RunUntilItWorks({"pw-cli", "destroy", "usbin"}, PipeWireEnvironment::log));
  const auto unplugged = std::chrono::steady_clock::now();
  const std::vector<std::string> failures = AwaitFailure(host, std::chrono::seconds(5));
  ASSERT_EQ(failures.size(), 1u) << "the stream ran on without its device";
  EXPECT_NE(failures[0].find("Capture device \"desk\""), std::string::npos) << failures[0];
  std::printf("reported after %.1f s: %s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - unplugged).count(),
              failures[0].c_str());
  StopFailedStream();
  EXPECT_FALSE(running);
  ConfigureStream({});
}

// The input port that `port` feeds, from pw-link's list of links; empty when none.
std::string LinkedInput(const std::string& port) {
  const fs::path list = PipeWireEnvironment::dir / "links.txt";
  std::error_code ec;
  fs::remove(list, ec);
  ChildProcess({"pw-link", "-l"}, list.string()).Wait(std::chrono::seconds(5));
  std::ifstream f(list);
  bool under = false;
  for (std::string line; std::getline(f, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      under = line == port;
    } else if (under && line.find("|->") != std::string::npos) {
      return line.substr(line.find("|->") + 4);
    }
  }
  return {};
}

// A sound server that moves a stream anyway (a PulseAudio client cannot ask
// it not to): here the links are moved by hand to another source.
TEST(PipeWireLive, AStreamTheServerMovesToAnotherDeviceStops) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  AlsaSoundSystem().AskServerForStreamRate(true);
  ASSERT_TRUE(MakeDefaultSource("usbin2"));
  CountingHost host;
  DemodBank bank;
  testing::ConfigureAlsaStream(bank, &host, &host, "desk", "default");
  const StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  ASSERT_TRUE(testing::WaitForHalves(before, 2));
  const std::string& log = PipeWireEnvironment::log;
  for (const char* ch : {"FL", "FR"}) {
    const std::string from = std::string("usbin2:capture_") + ch;
    // The session manager links the stream a little after its first halves.
    std::string ours = LinkedInput(from);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ours.empty() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ours = LinkedInput(from);
    }
    ASSERT_FALSE(ours.empty()) << "no stream on " << from;
    ASSERT_TRUE(RunUntilItWorks({"pw-link", "-d", from, ours}, log));
    ASSERT_TRUE(RunUntilItWorks({"pw-link", std::string("cd4in:capture_") + ch, ours}, log));
  }
  const std::vector<std::string> failures = AwaitFailure(host, std::chrono::seconds(5));
  ASSERT_EQ(failures.size(), 1u) << "the moved stream ran on";
  EXPECT_NE(failures[0].find("moved it from \"usbin2\" to \"cd4in\""), std::string::npos)
      << failures[0];
  StopFailedStream();
  EXPECT_FALSE(running);
  ConfigureStream({});
  RunUntilItWorks({"pw-cli", "destroy", "usbin2"}, log);
}

TEST(PipeWireStreamNodes, AskNotToBeMovedAndForTheRate) {
  struct Case {
    const char* users;
    uint32_t rate;
    const char* expected;
  };
  const Case cases[] = {
      {"", 96000, "{ node.dont-reconnect = true node.force-rate = 96000 }"},
      {"", 0, "{ node.dont-reconnect = true }"},
      {" { a = 1 } ", 0, "{ a = 1  node.dont-reconnect = true }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StreamNodeProperties(c.users, c.rate), c.expected) << c.users << " " << c.rate;
  }
  // Named for the mixer, the user's own names after ours (the last of a key wins).
  EXPECT_EQ(StreamNodeProperties("{ media.name = mine }", 0, "Quadrion capture"),
            "{ application.name = \"Quadrion\" media.name = \"Quadrion capture\" "
            "node.description = \"Quadrion capture\" media.name = mine  node.dont-reconnect = "
            "true }");
}

// The desktop's volume mixer names the window's streams after the program
// and what each does, not "ALSA Capture".
TEST(PipeWireLive, TheStreamsCarryTheProgramsNames) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  AlsaSoundSystem().AskServerForStreamRate(true);
  CountingHost host;
  DemodBank bank;
  testing::ConfigureAlsaStream(bank, &host, &host, "default", "default");
  const StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  ASSERT_TRUE(testing::WaitForHalves(before, 1));
  const fs::path dump = PipeWireEnvironment::dir / "nodes.json";
  ChildProcess({"pw-dump"}, dump.string()).Wait(std::chrono::seconds(5));
  SetRunning(false);
  ConfigureStream({});
  std::ifstream f(dump);
  const std::string nodes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (const char* said :
       {"\"media.name\": \"Quadrion capture\"", "\"media.name\": \"Quadrion playback\"",
        "\"application.name\": \"Quadrion\""}) {
    EXPECT_NE(nodes.find(said), std::string::npos) << said;
  }
  EXPECT_EQ(nodes.find("\"media.name\": \"ALSA Capture\""), std::string::npos);
}

TEST(AlsaErrors, AreSentencesThatSayWhatToDo) {
  struct Case {
    int err;
    const char* says;
  };
  const Case cases[] = {
      {-ENOENT, "the device is gone"},
      {-ENODEV, "plug it in again"},
      {-EHOSTDOWN, "sound server has gone"},
      {-EBUSY, "another program holds the device"},
      {-EPIPE, "fell behind"},
      {-EIO, "check it is connected"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(PcmErrorSentence(c.err).find(c.says), std::string::npos) << PcmErrorSentence(c.err);
  }
  EXPECT_EQ(PcmErrorSentence(-EINVAL), snd_strerror(-EINVAL));
}

// A child of the test holds the graph rate as the "pulse" device does, then
// is killed or lets go when the test closes the pipe's write end.
pid_t HoldTheRateInAChild(const int (&pipe)[2]) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[1]);
    const int release = pipe[0];
    std::shared_ptr<PipeWireRateHold> hold = HoldPipeWireRate(96000);
    if (hold == nullptr) ::_exit(1);
    char c = 0;
    while (::read(release, &c, 1) > 0) {
    }
    hold.reset();
    ::_exit(0);
  }
  return child;
}

// Waits for the child's hold to show on the graph.
bool AwaitForceRate(const std::string& value) {
  for (int i = 0; i < 100; ++i) {
    if (PipeWireForceRate() == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(PipeWireLive, TheGraphRateOfAKilledWindowIsGivenBackAndNeverTakenForTheUsers) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  ASSERT_EQ(PipeWireForceRate(), "0");
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  auto killed = [&] {
    const pid_t child = HoldTheRateInAChild(pipe);
    EXPECT_TRUE(AwaitForceRate("96000"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(PipeWireForceRate(), "96000");  // it outlives its holder
  };
  // The next start repairs it.
  killed();
  EXPECT_TRUE(RepairPipeWireRate());
  EXPECT_EQ(PipeWireForceRate(), "0");
  EXPECT_FALSE(RepairPipeWireRate());  // nothing left to repair
  // A hold that finds a leftover gives back the value from before it.
  killed();
  HoldPipeWireRate(96000).reset();
  EXPECT_EQ(PipeWireForceRate(), "0");

  // Two windows: the first to let go leaves the rate to the other.
  const pid_t other = HoldTheRateInAChild(pipe);
  ASSERT_TRUE(AwaitForceRate("96000"));
  HoldPipeWireRate(96000).reset();
  EXPECT_EQ(PipeWireForceRate(), "96000");
  ::close(pipe[1]);
  int status = 0;
  ::waitpid(other, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(PipeWireForceRate(), "0");
  ::close(pipe[0]);
}

// A server that stalls for a few seconds (stopped, then continued) and goes
// on: the stream rides it out, says how long the gap was, and runs on in step
// once started afresh.
TEST(PipeWireLive, AServerThatStallsForSecondsIsRiddenOut) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  AlsaSoundSystem().AskServerForStreamRate(true);
  CountingHost host;
  DemodBank bank;
  testing::ConfigureAlsaStream(bank, &host, &host, "default", "default");
  StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  ASSERT_TRUE(testing::WaitForHalves(before, 2));
  PipeWireEnvironment::SignalServer(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  PipeWireEnvironment::SignalServer(SIGCONT);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (host.Gaps().empty() && host.Failures().empty() &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(host.Failures().empty()) << host.Failures()[0];
  ASSERT_EQ(host.Gaps().size(), 1u) << "the stall went unnoticed";
  EXPECT_GE(host.Gaps()[0], 2500);
  std::printf("gap noted: %lld ms\n", static_cast<long long>(host.Gaps()[0]));
  EXPECT_TRUE(ResynchroniseStream());
  before = StreamStatistics();
  EXPECT_TRUE(testing::WaitForHalves(before, 4));
  EXPECT_TRUE(host.Failures().empty());
  SetRunning(false);
  ConfigureStream({});
}

// Two windows on the same devices: the second is told the devices are in use
// and which process has them, and starts once the first has let go.
TEST(PipeWireLive, ASecondWindowOnTheSameDevicesIsToldTheyAreInUse) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  AlsaSoundSystem().AskServerForStreamRate(true);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    ::close(pipe[1]);
    DemodBank bank;
    testing::ConfigureAlsaStream(bank, nullptr, nullptr, "default", "default");
    const char ok = SetRunning(true) ? 1 : 0;
    [[maybe_unused]] const ssize_t n = ::write(started[1], &ok, 1);
    char c = 0;
    while (::read(pipe[0], &c, 1) > 0) {
    }
    SetRunning(false);
    ConfigureStream({});
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(started[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1) << "the first window did not start";
  testing::TellingHost host;
  DemodBank bank;
  testing::ConfigureAlsaStream(bank, &host, nullptr, "default", "default");
  EXPECT_FALSE(SetRunning(true));
  ASSERT_EQ(host.StartFailures().size(), 1u);
  EXPECT_EQ(host.StartFailures()[0],
            "Capture device \"default\" is in use by another Quadrion "
            "window (process " +
                std::to_string(first) + "): stop the stream there, or choose another device here");
  ::close(pipe[1]);
  int status = 0;
  ::waitpid(first, &status, 0);
  EXPECT_TRUE(SetRunning(true)) << host.StartFailures().back();
  SetRunning(false);
  ConfigureStream({});
  ::close(pipe[0]);
  ::close(started[0]);
  ::close(started[1]);
}

// Resident memory of this process in bytes.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Last: the server does not come back for the tests after it.
TEST(PipeWireLive, AServerKilledMidStreamStopsTheStreamWithAMessage) {
  if (!PipeWireEnvironment::available) GTEST_SKIP() << PipeWireEnvironment::reason;
  AlsaSoundSystem().AskServerForStreamRate(true);
  CountingHost host;
  DemodBank bank;
  testing::ConfigureAlsaStream(bank, &host, &host, "default", "default");
  const StreamStats before = StreamStatistics();
  ASSERT_TRUE(SetRunning(true));
  ASSERT_TRUE(testing::WaitForHalves(before, 4))
      << (host.Failures().empty() ? "no failure either" : host.Failures()[0]);
  const int64_t residentBefore = ResidentBytes();

  PipeWireEnvironment::KillServer();
  const auto killed = std::chrono::steady_clock::now();
  // At once by its errors, or at the stall limit when the plug-in just waits.
  while (host.Failures().empty() &&
         std::chrono::steady_clock::now() < killed + kAlsaStallLimit + std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<std::string> failures = host.Failures();
  ASSERT_EQ(failures.size(), 1u) << "the dead server went unnoticed";
  EXPECT_NE(failures[0].find("\"default\" stopped: "), std::string::npos) << failures[0];
  std::printf("reported after %.1f s: %s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count(),
              failures[0].c_str());
  // Whatever the plug-in does on the way, the stream's memory stays bounded.
  EXPECT_LT(ResidentBytes() - residentBefore, int64_t{64} << 20);
  StopFailedStream();
  EXPECT_FALSE(running);
  ConfigureStream({});
}

}  // namespace
}  // namespace quadrion
